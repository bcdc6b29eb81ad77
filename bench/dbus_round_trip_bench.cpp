// The cost of the automation boundary: one immediate member (PrimarySpeedMPH) called
// through the typed proxy against the bus's own Peer.Ping to the same server, both
// blocking round trips on a private bus. Prints the ratio of the medians. Two more
// calls show where the difference goes: the same member as a plain message (without
// the proxy's checks), and a call the server refuses at once (an unknown member: the
// same way into the server's thread and back, with no member run).

#include <QCoreApplication>
#include <QDBusMessage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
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
struct Rig {
  Rig() : bus(folder.path(), folder / "services") {
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::copy_file(QUORLEX_SERVER_PATH, folder / "bin/quorlex-server");
    server = std::make_unique<quorlex::e2e::PipedProcess>(
        folder / "bin/quorlex-server", std::vector<std::string>{},
        std::vector<std::string>{bus.EnvEntry(), "QT_QPA_PLATFORM=offscreen", "DATA="});
    connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "bench"));
    // CreateInstance fails until the server owns its name.
    for (int tries = 0; !maha && tries < 500; ++tries) {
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
