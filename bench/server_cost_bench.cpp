// The real quorlex-server's own cost, for scripts/bench: the time from process start
// to owning the bus name, resident memory then and after polling, and CPU time as a
// percentage of one core over a stretch connected to quorlex-sim, at standstill and
// with the rolls turning (from /proc/<pid>/stat). One private bus, one pseudo-terminal.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "maha_proxy.h"
#include "piped_process.h"
#include "private_bus.h"
#include "server/dbus/bus_names.h"
#include "support/test_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorlex::client::clsMahaInterface;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// User plus system CPU seconds of a process.
double CpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; the fields follow its last ")".
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Counting starts at 3 because the text left after the ")" begins with the third field, the
  // state; fields 14 and 15 are the user and system time in clock ticks.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // With 100 ticks a second, 150 user and 50 system ticks give 2.0 s, so a short stretch is only
  // as fine as one tick.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory from the VmRSS line, whose number strtol reads past the leading blanks and up to
// the unit; -1 when there is no such line, as when the process is gone.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The member order matters: link and bus are built from folder, and destruction runs in reverse,
// so the server goes first and the folder last. server stays null until StartServer, which must
// come before Measure.
struct Rig {
  explicit Rig(const std::string& simulatorPath) : bus(folder.path(), folder / "services") {
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::copy_file(QUORLEX_SERVER_PATH, folder / "bin/quorlex-server");
    simulator = std::make_unique<quorlex::e2e::PipedProcess>(simulatorPath, std::vector<std::string>{"--link", link});
    // The simulator's first line of output is taken as its sign of being ready.
    if (!simulator->ReadLine(10000)) throw std::runtime_error("quorlex-sim did not start");
    quorlex::TestFolder::Write(folder / "bin/Quorlex.INI", "[SerialPorts]\nCOM1=" + link + "\n");
    // Qt keeps connections by name, so "probe" must differ from the "bench" connection in main for
    // the two to be separate.
    probe = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "probe"));
  }

  // Asks the bus daemon, not the server, so the question can be put before the server is up; an
  // error reply counts as no owner.
  bool NameHasOwner() {
    QDBusMessage reply = probe->call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner") << QString(quorlex::dbus::kServiceName));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool();
  }

  // Starts the server; returns the seconds until its name had an owner.
  double StartServer() {
    // Taken before the process is created, so that its creation counts towards the startup time.
    const Clock::time_point start = Clock::now();
    server = std::make_unique<quorlex::e2e::ChildProcess>(
        folder / "bin/quorlex-server", std::vector<std::string>{},
        std::vector<std::string>{bus.EnvEntry(), "QT_QPA_PLATFORM=offscreen", "DATA="}, folder / "server.err");
    while (!NameHasOwner()) {
      if (SecondsSince(start) > 20) throw std::runtime_error("the server did not own its name");
      // The pause adds to the measured time, so it is kept far below a millisecond.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return SecondsSince(start);
  }

  // The frames the simulator has received, from its status block.
  long FramesSeen() {
    // Lines ahead of "link: " are dropped, and stol reads the number right after those six
    // characters; -1 means that no such line came.
    simulator->WriteLine("status");
    for (std::optional<std::string> line; (line = simulator->ReadLine(5000));) {
      if (line->rfind("link: ", 0) == 0) return std::stol(line->substr(6));
    }
    return -1;
  }

  quorlex::TestFolder folder;
  std::string link = folder / "ttySIM";
  quorlex::e2e::PrivateBus bus;
  std::unique_ptr<quorlex::e2e::PipedProcess> simulator;
  std::unique_ptr<QDBusConnection> probe;
  std::unique_ptr<quorlex::e2e::ChildProcess> server;
};

struct Stretch {
  double cpuPercent;
  double framesPerSecond;
};

Stretch Measure(Rig& rig, int seconds) {
  const pid_t pid = rig.server->Pid();
  // The frame counts are read outside the CPU and wall readings, so waiting for the simulator's
  // answers does not lengthen the measured time.
  const long framesBefore = rig.FramesSeen();
  const double cpuBefore = CpuSeconds(pid);
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds(pid) - cpuBefore;
  const double wall = SecondsSince(start);
  const long frames = rig.FramesSeen() - framesBefore;
  // For example, 0.6 s of CPU over 60 s is 1.0 percent, and 1200 frames in that time are 20 per
  // second.
  return {100.0 * cpu / wall, frames / wall};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  try {
    Rig rig(argc > 2 ? argv[2] : QUORLEX_SIM_PATH);
    const double startup = rig.StartServer();
    // Read before any client connects, as the baseline for the two later readings.
    const long rssStart = ResidentKiB(rig.server->Pid());
    clsMahaInterface maha(QDBusConnection::connectToBus(QString::fromStdString(rig.bus.Address()), "bench"));
    maha.Init(true, 1, 9600, "N");
    if (!maha.Connect()) throw std::runtime_error("Connect failed");
    const long rssConnected = ResidentKiB(rig.server->Pid());
    const Stretch standstill = Measure(rig, seconds);
    rig.simulator->WriteLine("drive 30");
    // Keeps the first seconds after the drive command out of the turning stretch.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Stretch turning = Measure(rig, seconds);
    const long rssAfter = ResidentKiB(rig.server->Pid());
    std::printf("startup_ms %.1f rss_start_kib %ld rss_connected_kib %ld rss_after_kib %ld\n", startup * 1000, rssStart,
                rssConnected, rssAfter);
    std::printf("standstill_cpu_percent %.3f standstill_frames_per_s %.2f\n", standstill.cpuPercent,
                standstill.framesPerSecond);
    std::printf("turning_cpu_percent %.3f turning_frames_per_s %.2f\n", turning.cpuPercent, turning.framesPerSecond);
    maha.DisConnect();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorlex_server_cost: %s\n", e.what());
    return 1;
  }
  return 0;
}
