// The cost of the automation boundary: one immediate member (PrimarySpeedMPH) called
// through the typed proxy against the bus's own Peer.Ping to the same server, both
// blocking round trips on a private bus. Two more calls show where the difference
// goes: the same member as a plain message (without the proxy's checks), and a call
// the server refuses at once (an unknown member: the same way into the server's thread
// and back, with no member run).
//
// Beside the server runs the floor (quorlex_dbus_floor): a Qt D-Bus service without
// any Quorlex code, set up as the server is, answering one method with a double. Its
// method against Peer.Ping to its own process is the least any call answered on a Qt
// server's thread costs on this machine.
//
// The calls are timed in rounds: each round makes a few calls of every kind, the kinds
// in a shuffled order, so that a change in the machine's load falls on all of them
// alike. Printed per kind: the median over the rounds of the time per call, and the
// median over the rounds of its ratio to Peer.Ping of the same process in that round.
//   quorlex_dbus_bench [--rounds R] [--calls K]     (defaults 300 and 20)
//
// With --instructions N DIR both run under callgrind instead and each kind of call is
// made N times between a zeroing and a dump of the counters of the process it goes to
// (DIR/server.out.* and DIR/floor.out.*, one dump per kind, all threads); prints
// instructions per call.

#include <QCoreApplication>
#include <QDBusMessage>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "dbus_floor.h"
#include "maha_proxy.h"
#include "piped_process.h"
#include "private_bus.h"
#include "server/dbus/bus_names.h"
#include "support/test_folder.h"

namespace {

using quorlex::client::clsMahaInterface;
using namespace quorlex::bench;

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

// The program, or with a callgrind output path the program under callgrind.
std::unique_ptr<quorlex::e2e::PipedProcess> Start(const std::string& program, const std::vector<std::string>& env,
                                                  const std::string& callgrindOut) {
  if (callgrindOut.empty()) return std::make_unique<quorlex::e2e::PipedProcess>(program, std::vector<std::string>{}, env);
  return std::make_unique<quorlex::e2e::PipedProcess>(
      InPath("valgrind"), std::vector<std::string>{"--tool=callgrind", "--callgrind-out-file=" + callgrindOut, program},
      env);
}

// With a folder for callgrind's output both processes run under callgrind.
struct Rig {
  explicit Rig(const std::string& callgrindDir = {}) : bus(folder.path(), folder / "services") {
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::copy_file(QUORLEX_SERVER_PATH, folder / "bin/quorlex-server");
    const std::vector<std::string> env{bus.EnvEntry(), "QT_QPA_PLATFORM=offscreen", "DATA="};
    const bool counted = !callgrindDir.empty();
    server = Start(folder / "bin/quorlex-server", env, counted ? callgrindDir + "/server.out" : "");
    floor = Start(QUORLEX_FLOOR_PATH, env, counted ? callgrindDir + "/floor.out" : "");
    // Under callgrind the start takes seconds.
    if (!floor->ReadUntil("ready", 60'000)) throw std::runtime_error("the floor service did not start");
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
    // The same depth of path as an instance's.
    floorValue = QDBusMessage::createMethodCall(kFloorName, QString(kFloorPath) + "/object/1", kFloorInterface,
                                                kFloorMember);
    floorPing = QDBusMessage::createMethodCall(kFloorName, kFloorPath, "org.freedesktop.DBus.Peer", "Ping");
  }

  quorlex::TestFolder folder;
  quorlex::e2e::PrivateBus bus;
  std::unique_ptr<quorlex::e2e::PipedProcess> server;
  std::unique_ptr<quorlex::e2e::PipedProcess> floor;
  std::unique_ptr<QDBusConnection> connection;
  std::unique_ptr<clsMahaInterface> maha;
  QDBusMessage ping;
  QDBusMessage plain;
  QDBusMessage refused;
  QDBusMessage floorValue;
  QDBusMessage floorPing;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One kind of call: makes the call and tells whether the answer was the expected one.
struct TimedKind {
  const char* name;
  std::function<bool()> call;
  std::size_t ping;  // index of the kind that is Peer.Ping to the same process
  std::vector<double> perCall;  // seconds, one per round
};

int TimeRoundTrips(int rounds, int callsPerRound) {
  Rig rig;
  auto message = [&rig](const QDBusMessage& m, QDBusMessage::MessageType answer) {
    return [&rig, m, answer] { return rig.connection->call(m).type() == answer; };
  };
  std::vector<TimedKind> kinds{
      // The proxy throws when the call fails.
      {"PrimarySpeedMPH", [&rig] { return !std::isnan(rig.maha->PrimarySpeedMPH()); }, 1, {}},
      {"Peer.Ping", message(rig.ping, QDBusMessage::ReplyMessage), 1, {}},
      {"PrimarySpeedMPH plain message", message(rig.plain, QDBusMessage::ReplyMessage), 1, {}},
      {"refused call", message(rig.refused, QDBusMessage::ErrorMessage), 1, {}},
      {"floor: Value()", message(rig.floorValue, QDBusMessage::ReplyMessage), 5, {}},
      {"floor: Peer.Ping", message(rig.floorPing, QDBusMessage::ReplyMessage), 5, {}},
  };
  std::vector<std::size_t> order(kinds.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 shuffle(16);
  // The first round warms up and is not kept.
  for (int round = -1; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (std::size_t k : order) {
      TimedKind& kind = kinds[k];
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < callsPerRound; ++i) {
        if (!kind.call()) throw std::runtime_error(std::string(kind.name) + ": unexpected answer");
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (round >= 0) kind.perCall.push_back(took.count() / callsPerRound);
    }
  }
  std::printf("round trip, %d rounds of %d calls each    median us   / Peer.Ping of the same process\n", rounds,
              callsPerRound);
  for (const TimedKind& kind : kinds) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(kind.perCall[r] / kinds[kind.ping].perCall[r]);
    std::printf("%-34s %15.1f %9.3f\n", kind.name, Median(kind.perCall) * 1e6, Median(ratios));
  }
  std::vector<double> overFloor;
  for (int r = 0; r < rounds; ++r) overFloor.push_back(kinds[0].perCall[r] / kinds[4].perCall[r]);
  std::printf("%-34s %25.3f\n", "PrimarySpeedMPH / floor: Value()", Median(overFloor));
  return 0;
}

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
  Rig rig(dir);
  struct Kind {
    const char* name;
    const QDBusMessage& call;
    QDBusMessage::MessageType answer;
    const quorlex::e2e::PipedProcess& process;
    std::string out;  // its callgrind output, dumps numbered from 1
  };
  const std::string server = dir + "/server.out";
  const std::string floor = dir + "/floor.out";
  const Kind kinds[] = {
      {"Peer.Ping", rig.ping, QDBusMessage::ReplyMessage, *rig.server, server},
      {"PrimarySpeedMPH plain message", rig.plain, QDBusMessage::ReplyMessage, *rig.server, server},
      {"refused call", rig.refused, QDBusMessage::ErrorMessage, *rig.server, server},
      {"floor: Peer.Ping", rig.floorPing, QDBusMessage::ReplyMessage, *rig.floor, floor},
      {"floor: Value()", rig.floorValue, QDBusMessage::ReplyMessage, *rig.floor, floor},
  };
  std::printf("instructions per call in the process called (all threads, %d calls each)\n", calls);
  std::map<std::string, int> dumps;
  std::map<std::string, double> ping;  // per process
  for (const Kind& kind : kinds) {
    auto call = [&] { return rig.connection->call(kind.call).type() == kind.answer; };
    for (int i = 0; i < 20; ++i) call();  // warmed up, outside the count
    Callgrind("--zero", kind.process.Pid());
    for (int i = 0; i < calls; ++i) {
      if (!call()) throw std::runtime_error(std::string(kind.name) + ": unexpected answer");
    }
    Callgrind("--dump", kind.process.Pid());
    const std::string dump = kind.out + "." + std::to_string(++dumps[kind.out]);
    const double perCall = DumpTotal(dump) / calls;
    if (ping[kind.out] == 0) ping[kind.out] = perCall;
    std::printf("%-34s %9.0f %7.2f x its Peer.Ping   (dump %s)\n", kind.name, perCall, perCall / ping[kind.out],
                dump.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 4 && args[1] == "--instructions") return CountInstructions(args[2].toInt(), args[3].toStdString());
  int rounds = 300;
  int calls = 20;
  bool known = args.size() % 2 == 1;
  for (qsizetype i = 1; known && i + 1 < args.size(); i += 2) {
    if (args[i] == "--rounds") {
      rounds = args[i + 1].toInt();
    } else if (args[i] == "--calls") {
      calls = args[i + 1].toInt();
    } else {
      known = false;
    }
  }
  if (!known || rounds < 1 || calls < 1) {
    std::fprintf(stderr, "usage: quorlex_dbus_bench [--rounds R] [--calls K] | --instructions N DIR\n");
    return 2;
  }
  return TimeRoundTrips(rounds, calls);
}
