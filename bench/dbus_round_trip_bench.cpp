// The cost of the automation boundary: one immediate member (PrimarySpeedMPH) called
// through the typed proxy against the bus's own Peer.Ping to the same server, both
// blocking round trips on a private bus. Prints the ratio of the medians. Two more
// calls show where the difference goes: the same member as a plain message (without
// the proxy's checks), and a call the server refuses at once (an unknown member: the
// same way into the server's thread and back, with no member run).
//
// With --instructions N DIR the server runs under callgrind instead and each kind of
// call is made N times between a zeroing and a dump of its counters (DIR/server.out.*,
// one dump per kind, all of the server's threads); prints instructions per call.

#include <QCoreApplication>
#include <QDBusMessage>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "maha_proxy.h"
#include "piped_process.h"
#include "private_bus.h"
#include "server/dbus/bus_names.h"
#include "support/test_folder.h"

namespace {

using quorlex::client::clsMahaInterface;

// The server in a folder of its own on a bus of its own, and one instance in it.
// The program's path as the shell would find it.
std::string InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error(program + " is not installed");
}

// With a callgrind output path the server runs under callgrind.
struct Rig {
  explicit Rig(const std::string& callgrindOut = {}) : bus(folder.path(), folder / "services") {
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::copy_file(QUORLEX_SERVER_PATH, folder / "bin/quorlex-server");
    const std::vector<std::string> env{bus.EnvEntry(), "QT_QPA_PLATFORM=offscreen", "DATA="};
    if (callgrindOut.empty()) {
      server = std::make_unique<quorlex::e2e::PipedProcess>(folder / "bin/quorlex-server", std::vector<std::string>{}, env);
    } else {
      server = std::make_unique<quorlex::e2e::PipedProcess>(
          InPath("valgrind"),
          std::vector<std::string>{"--tool=callgrind", "--callgrind-out-file=" + callgrindOut,
                                   folder / "bin/quorlex-server"},
          env);
    }
    connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "bench"));
    // CreateInstance fails until the server owns its name.
    for (int tries = 0; !maha && tries < 6000; ++tries) {
      try {
        maha = std::make_unique<clsMahaInterface>(*connection);
      } catch (const quorlex::client::ClientError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!maha) throw std::runtime_error("the server did not start");
    ping = QDBusMessage::createMethodCall(quorlex::dbus::kServiceName, quorlex::dbus::kFactoryPath,
                                          "org.freedesktop.DBus.Peer", "Ping");
    plain = QDBusMessage::createMethodCall(quorlex::dbus::kServiceName, maha->Path(), quorlex::dbus::kMahaInterface,
                                           "PrimarySpeedMPH");
    refused = QDBusMessage::createMethodCall(quorlex::dbus::kServiceName, maha->Path(), quorlex::dbus::kMahaInterface,
                                             "NoSuchMember");
  }

  quorlex::TestFolder folder;
  quorlex::e2e::PrivateBus bus;
  std::unique_ptr<quorlex::e2e::PipedProcess> server;
  std::unique_ptr<QDBusConnection> connection;
  std::unique_ptr<clsMahaInterface> maha;
  QDBusMessage ping;
  QDBusMessage plain;
  QDBusMessage refused;
};

void PrimarySpeedMPH(benchmark::State& state, Rig& rig) {
  for (auto _ : state) benchmark::DoNotOptimize(rig.maha->PrimarySpeedMPH());
}

void RoundTrips(benchmark::State& state, Rig& rig, const QDBusMessage& call, QDBusMessage::MessageType answer) {
  for (auto _ : state) {
    QDBusMessage reply = rig.connection->call(call);
    if (reply.type() != answer) state.SkipWithError("unexpected answer");
  }
}

void PeerPing(benchmark::State& state, Rig& rig) { RoundTrips(state, rig, rig.ping, QDBusMessage::ReplyMessage); }
void PlainMessage(benchmark::State& state, Rig& rig) { RoundTrips(state, rig, rig.plain, QDBusMessage::ReplyMessage); }
void Refused(benchmark::State& state, Rig& rig) { RoundTrips(state, rig, rig.refused, QDBusMessage::ErrorMessage); }

// Keeps the medians for the ratio.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

// Tells the callgrind inside process pid to zero or dump its counters.
void Callgrind(const std::string& what, pid_t pid) {
  const std::string command = "callgrind_control " + what + " " + std::to_string(pid) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The instructions of a callgrind dump, from its totals line.
double DumpTotal(const std::string& path) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) return std::stod(line.substr(line.find(':') + 1));
  }
  return -1;
}

int CountInstructions(int calls, const std::string& dir) {
  const std::string out = dir + "/server.out";
  Rig rig(out);
  const pid_t pid = rig.server->Pid();
  struct Kind {
    const char* name;
    std::function<bool()> call;
  };
  auto message = [&rig](const QDBusMessage& m, QDBusMessage::MessageType answer) {
    return [&rig, m, answer] { return rig.connection->call(m).type() == answer; };
  };
  const Kind kinds[] = {
      {"Peer.Ping", message(rig.ping, QDBusMessage::ReplyMessage)},
      {"PrimarySpeedMPH plain message", message(rig.plain, QDBusMessage::ReplyMessage)},
      {"refused call", message(rig.refused, QDBusMessage::ErrorMessage)},
  };
  std::printf("server instructions per call (all threads, %d calls each)\n", calls);
  int dump = 0;
  double ping = 0;
  for (const Kind& kind : kinds) {
    for (int i = 0; i < 20; ++i) kind.call();  // warmed up, outside the count
    Callgrind("--zero", pid);
    for (int i = 0; i < calls; ++i) {
      if (!kind.call()) throw std::runtime_error(std::string(kind.name) + ": unexpected answer");
    }
    Callgrind("--dump", pid);
    const double perCall = DumpTotal(out + "." + std::to_string(++dump)) / calls;
    if (ping == 0) ping = perCall;
    std::printf("%-34s %9.0f %7.2f x Peer.Ping   (dump %s.%d)\n", kind.name, perCall, perCall / ping, out.c_str(), dump);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The two benchmarks' repetitions take turns, so a change in the machine's load
  // falls on both medians instead of skewing their ratio. A flag given on the command
  // line comes later and wins.
  std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (count >= 4 && std::string(args[1]) == "--instructions") return CountInstructions(std::atoi(args[2]), args[3]);
  Rig rig;
  for (auto [name, fn] : {std::pair{"PrimarySpeedMPH", &PrimarySpeedMPH}, std::pair{"Peer.Ping", &PeerPing},
                          std::pair{"PrimarySpeedMPH plain message", &PlainMessage},
                          std::pair{"refused call", &Refused}}) {
    benchmark::RegisterBenchmark(name, fn, std::ref(rig))->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ping = reporter.medians["Peer.Ping"];
  if (ping > 0) {
    std::cout << "\nround trip (median)                    us   / Peer.Ping\n";
    for (const char* name : {"PrimarySpeedMPH", "PrimarySpeedMPH plain message", "refused call", "Peer.Ping"}) {
      const double t = reporter.medians[name];
      std::printf("%-34s %8.1f %9.3f\n", name, t / 1000, t / ping);  // medians in ns
    }
  }
  benchmark::Shutdown();
  return 0;
}
