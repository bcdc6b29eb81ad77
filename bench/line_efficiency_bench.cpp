// Line efficiency of the update cycle: polls per second achieved against the ideal
// rate that the frame and reply lengths, the line's byte time, the device's reply
// latency and the cycle's fixed 5 ms and 10 ms steps allow. On the virtual line (with
// the simulated controller, virtual clock) and on a pseudo-terminal with quorlex-sim
// (real clock), at three baud rates, with the rolls turning and at standstill.
//
// A pseudo-terminal moves bytes at once: the host's frames cross in no time and the
// simulator paces its replies at the baud rate, so there the frame's line time is 0.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/process_context.h"
#include "line_efficiency.h"
#include "line_record.h"
#include "piped_process.h"
#include "platform/qt/qt_platform.h"
#include "platform/virtual/virtual_platform.h"
#include "core/update_cycle_state.h"
#include "server/cls_maha_interface.h"
#include "sim/console_commands.h"
#include "sim/virtual_device.h"
#include "support/msg_events.h"
#include "support/test_folder.h"

namespace {

using namespace quorlex;
using bench::Efficiency;
using bench::LineModel;
using bench::RecordingPlatform;

constexpr double kLatencyMicros = 2000;  // the simulator's reply latency, both runs
// Passed to Measure at standstill, where a rotation counts as at least one second however short
// its polls are.
constexpr double kRotationMicros = 1e6;
constexpr const char* kDriveSpeed = "drive 30";

struct Settings {
  int virtualSeconds = 60;
  int ptySeconds = 20;
  std::string simulator = QUORLEX_SIM_PATH;
  bool detail = false;  // where the server's time goes, in ms per poll
};

// At 8N1 a byte is 10 bits, so 9600 baud gives 1041.7 and 38400 baud gives 260.4.
double ByteMicros(int baud) { return bench::BitsPerByte(8, false, 1) * 1e6 / baud; }

struct Result {
  Efficiency efficiency;
  std::vector<bench::CommandTiming> commands;
};

// At 19200 baud and standstill the virtual line gives 520.8 per byte both ways and a rotation of
// 1000000. On a pseudo-terminal the frame's byte time is 0; with the rolls turning the rotation
// time is 0, so Measure takes the bare sum of the polls.
Result Analyse(const std::vector<bench::LineEvent>& record, int baud, bool turning, bool pty) {
  const LineModel model{pty ? 0.0 : ByteMicros(baud), ByteMicros(baud), kLatencyMicros};
  const std::vector<bench::Poll> polls = bench::PollsFrom(record);
  return {bench::Measure(polls, model, turning ? 0.0 : kRotationMicros), bench::TimingsByCommand(polls, model)};
}

// The automation object connected on COM1 at the given baud rate, 8N1.
std::unique_ptr<clsMahaInterface> Connected(ProcessContext& ctx, int baud) {
  ctx.msgEvents = std::make_unique<MsgEvents>(ctx.platform);
  SetReadingsStartValues(ctx, ctx.platform.TickCount());
  auto dyne = std::make_unique<clsMahaInterface>(ctx);
  dyne->Init(true, 1, baud, "N");
  // The exception reaches main, which reports this run as failed and goes on with the next.
  if (!dyne->Connect()) throw std::runtime_error("Connect failed");
  return dyne;
}

// Device and server are given the same platform, and the events are stamped with its clock, so the
// times are virtual and not those of the machine.
Result RunVirtual(int baud, bool turning, int seconds) {
  // The lambda refers to the platform it is handed to, so it must not be called before that is
  // constructed; the recording calls it only when bytes pass through a port.
  RecordingPlatform<VirtualPlatform> platform{[&platform] { return platform.NowMicros(); }};
  ProcessContext ctx{platform};
  sim::VirtualDevice device{platform};
  auto dyne = Connected(ctx, baud);
  if (turning) {
    bool quit = false;
    sim::ConsoleCommands(device.Machine(), device.Link()).Execute(kDriveSpeed, quit);
  }
  platform.RunFor(5000);  // the rolls come up to speed
  // Drops the traffic of connecting and running up, which would distort the rates. The record may
  // then open in the middle of a poll; PollsFrom ignores what comes before the first frame.
  platform.record.clear();
  platform.RunFor(seconds * 1000);
  Result r = Analyse(platform.record, baud, turning, false);
  dyne.reset();
  return r;
}

// A steady clock never steps back, so the differences between events hold even if the system time
// is set during a run.
std::int64_t SteadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Qt timers and notifiers on this thread fire only while an event loop runs, so a plain sleep
// would stall the update cycle. A precise timer is asked for because the default one may be off by
// 5 percent.
void RunEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

Result RunPty(int baud, bool turning, int seconds, const Settings& settings) {
  TestFolder folder;
  const std::string link = folder / "ttySIM";
  e2e::PipedProcess simulator(settings.simulator, {"--link", link, "--baud", std::to_string(baud)});
  // The first line of output is taken as the sign that the simulator is up; only then does
  // Connected open its link.
  if (!simulator.ReadLine(10000)) throw std::runtime_error("quorlex-sim did not start");
  RecordingPlatform<QtPlatform> platform{SteadyMicros};
  // The port number is ignored, so COM1 from Connected opens the simulator's link.
  platform.SetSerialDeviceResolver([link](int) { return link; });
  ProcessContext ctx{platform};
  auto dyne = Connected(ctx, baud);
  if (turning) simulator.WriteLine(kDriveSpeed);
  RunEventLoop(5000);
  platform.record.clear();
  RunEventLoop(seconds * 1000);
  Result r = Analyse(platform.record, baud, turning, true);
  dyne.reset();
  return r;
}

Settings ParseArguments(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches no branch and ends in the usage text
    // with status 2. A value that is not a number becomes 0.
    if (arg == "--virtual-seconds" && i + 1 < argc) {
      s.virtualSeconds = std::atoi(argv[++i]);
    } else if (arg == "--pty-seconds" && i + 1 < argc) {
      s.ptySeconds = std::atoi(argv[++i]);
    } else if (arg == "--detail") {
      s.detail = true;
    } else if (arg == "--sim" && i + 1 < argc) {
      s.simulator = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--virtual-seconds N] [--pty-seconds N] [--sim PATH] [--detail]\n", argv[0]);
      std::exit(2);
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const Settings settings = ParseArguments(argc, argv);
  std::printf("Line efficiency: polls per second against the ideal (8N1, reply latency %.0f ms)\n",
              kLatencyMicros / 1000);
  std::printf("%-8s %6s %-10s %9s %9s %7s %13s %7s %10s\n", "line", "baud", "rolls", "polls/s", "ideal/s", "ratio",
              "reply late ms", "pacing", "rotations");
  if (settings.detail) {
    std::printf("%-8s %6s %-10s %9s %9s (ms per poll)\n", "", "", "", "ack late", "next late");
    std::printf("%-8s %6s %-10s %9s %9s %9s %9s %9s (per command, ms from the frame)\n", "", "", "", "command",
                "bytes", "model", "reply", "ack");
  }
  bool ok = true;
  // Twelve runs: two lines, three baud rates, two states of the rolls. With the defaults the six
  // on the pseudo-terminal take 25 real seconds each, 150 in all, besides the simulator's start.
  for (const bool pty : {false, true}) {
    for (const int baud : {9600, 19200, 38400}) {
      for (const bool turning : {true, false}) {
        try {
          const Result r = pty ? RunPty(baud, turning, settings.ptySeconds, settings)
                               : RunVirtual(baud, turning, settings.virtualSeconds);
          const Efficiency& e = r.efficiency;
          std::printf("%-8s %6d %-10s %9.2f %9.2f %7.3f %13.2f %7.3f %6d (%d)\n", pty ? "pty" : "virtual", baud,
                      turning ? "turning" : "standstill", e.achievedPerSecond, e.idealPerSecond, e.ratio,
                      e.replyExcessMicros / 1000, e.pacingRatio, e.rotations, e.disturbed);
          if (settings.detail) {
            std::printf("%-8s %6s %-10s %9.3f %9.3f\n", "", "", "", e.ackLateMicros / 1000, e.nextFrameLateMicros / 1000);
            for (const bench::CommandTiming& t : r.commands) {
              std::printf("%-8s %6s %-10s %9c %9.1f %9.3f %9.3f %9.3f\n", "", "", "", t.command, t.replyBytes,
                          t.modelledReplyMicros / 1000, t.replyMicros / 1000, t.ackMicros / 1000);
            }
          }
          // Output to a pipe or file is held in a buffer; flushing shows each row as soon as its
          // run ends.
          std::fflush(stdout);
          // Without a measured rotation the row's rates are zeros, so the run counts as failed in
          // the exit status.
          if (e.rotations == 0) ok = false;
        } catch (const std::exception& ex) {
          std::printf("%-8s %6d %-10s failed: %s\n", pty ? "pty" : "virtual", baud, turning ? "turning" : "standstill",
                      ex.what());
          ok = false;
        }
      }
    }
  }
  std::printf("(ratio: achieved / ideal from the line model; reply late: mean time from frame to reply beyond\n"
              " the model, i.e. beyond the frame's and the reply's line time and the latency; pacing: achieved /\n"
              " ideal with each reply taken when it came, the server's own share; rotations: measured, in\n"
              " parentheses those left out for a retry or a lost reply)\n");
  return ok ? 0 : 1;
}
