// Cost of the update cycle on the virtual platform, for scripts/bench:
//   --callgrind SECONDS  polls that long (rolls turning) inside MeasuredWindow, which a
//                        callgrind run names in --toggle-collect (with --collect-atstart=no)
//   --hour               heap in use and resident memory after Connect and after an
//                        hour of polling in virtual time
// Both print the completed polls: the frames the simulated controller answered.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/process_context.h"
#include "platform/virtual/virtual_platform.h"
#include "core/update_cycle_state.h"
#include "server/cls_maha_interface.h"
#include "sim/console_commands.h"
#include "sim/virtual_device.h"
#include "support/msg_events.h"

namespace {

using namespace quorlex;

// The server's side on the virtual platform, connected at 9600 baud with the
// simulated controller on the line.
class Rig {
 public:
  Rig() {
    ctx_.msgEvents = std::make_unique<MsgEvents>(ctx_.platform);
    SetReadingsStartValues(ctx_, platform_.TickCount());
    dyne_ = std::make_unique<clsMahaInterface>(ctx_);
    dyne_->Init(true, 1, 9600, "N");
    if (!dyne_->Connect()) throw std::runtime_error("Connect failed");
  }
  ~Rig() { dyne_.reset(); }

  void Drive(const char* command) {
    bool quit = false;
    sim::ConsoleCommands(device_.Machine(), device_.Link()).Execute(command, quit);
  }
  // Polls for ms of virtual time; returns the frames the controller answered.
  std::uint64_t Poll(int ms) {
    const std::uint64_t before = device_.Link().Count().commands;
    platform_.RunFor(ms);
    return device_.Link().Count().commands - before;
  }
  std::int32_t Errors() { return dyne_->AutoUpdateErrorCount(); }

 private:
  VirtualPlatform platform_;
  ProcessContext ctx_{platform_};
  sim::VirtualDevice device_{platform_};
  std::unique_ptr<clsMahaInterface> dyne_;
};

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Not inlined, so that callgrind can collect from its entry to its return.
__attribute__((noinline)) std::uint64_t MeasuredWindow(Rig& rig, int ms) { return rig.Poll(ms); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--callgrind" && argc > 2) {
    Rig rig;
    rig.Drive("drive 30");
    rig.Poll(5000);
    const std::uint64_t polls = MeasuredWindow(rig, std::atoi(argv[2]) * 1000);
    std::printf("polls %llu errors %d\n", static_cast<unsigned long long>(polls), rig.Errors());
    return 0;
  }
  if (mode == "--hour") {
    Rig rig;
    rig.Drive("drive 30");
    rig.Poll(5000);
    const long rssStart = ResidentKiB();
    const std::size_t heapStart = HeapInUse();
    const std::uint64_t polls = rig.Poll(3600 * 1000);
    std::printf("polls %llu errors %d heap_start %zu heap_hour %zu rss_start_kib %ld rss_hour_kib %ld\n",
                static_cast<unsigned long long>(polls), rig.Errors(), heapStart, HeapInUse(), rssStart, ResidentKiB());
    return 0;
  }
  std::fprintf(stderr, "usage: %s --callgrind SECONDS | --hour\n", argv[0]);
  return 2;
}
