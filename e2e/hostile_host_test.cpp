#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"
#include "hostile_host.h"

namespace quorlex::e2e {
namespace {

using Expect = HostileHost::Expect;

// QUORLEX_HOSTILE_CALLS sets how many calls the host makes (scripts/hostile: 100000).
long CallsToMake() {
  const char* text = std::getenv("QUORLEX_HOSTILE_CALLS");
  return text != nullptr && std::atol(text) > 0 ? std::atol(text) : 10000;
}

// The settings text without the coastdown results, which a coastdown the host started
// is meant to write.
std::string WithoutCoastdownResults(const std::string& text) {
  std::string kept;
  bool inResults = false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.starts_with("[")) inResults = line.starts_with("[CoastdownResults]");
    if (!inResults) kept += line;
    start = end;
  }
  return kept;
}

TEST(HostileHostRules, TheEdgesOfASingleAreTakenExactlyWhenFiniteAndInRange) {
  // NaN, +-inf, +-3.4e38, -0, +-the smallest subnormal Single, the smallest subnormal
  // double, the largest Single, 3.5e38 and -1e300.
  const std::vector<bool> taken{false, false, false, true, true, true, true, true, true, true, false, false};
  const std::vector<QVariant> edges = EdgeValues('d');
  ASSERT_EQ(edges.size(), taken.size());
  for (std::size_t k = 0; k < edges.size(); ++k) EXPECT_EQ(Takes('d', edges[k]), taken[k]) << edges[k].toDouble();
  EXPECT_FALSE(Takes('d', QVariant::fromValue<short>(1))) << "an Integer is no Single";
  EXPECT_EQ(EdgeValues('s').at(1).toString().size(), 1 << 20);
}

TEST(HostileHostRules, SettingsOutsideTheCoastdownResultsAreCompared) {
  EXPECT_EQ(WithoutCoastdownResults("[A]\nx=1\n[CoastdownResults]\nHiDate=1\n[B]\ny=2"), "[A]\nx=1\n[B]\ny=2");
  EXPECT_NE(WithoutCoastdownResults("[A]\nx=1\n"), WithoutCoastdownResults("[A]\nx=2\n"));
}

// The log on for the members' traces, so that what the calls carry is written too.
class HostileHostTest : public DBusServer {
 protected:
  HostileHostTest() {
    std::filesystem::create_directories(folder / "site/LOGS");
    settings = "[LogControl]\nRawSetting=15\n";
  }
};

TEST_F(HostileHostTest, TheServerAnswersEveryCallStaysUpAndKeepsItsSettings) {
  StartSimulator();
  StartServer();
  HostileHost host(NewClient(), 20261218);
  const QString own = host.CreateInstance();
  ASSERT_FALSE(own.isEmpty());
  // The server has written its defaults before it answered.
  const std::string settingsBefore = TestFolder::Read(ini);
  const QString released = host.CreateInstance();
  host.Release(released);
  const QVariantList init{true, QVariant::fromValue<short>(1), 9600, QString("N")};
  auto connect = [&] {
    host.Call(own, "Init", init, Expect::Reply);
    EXPECT_TRUE(host.Result(own, "Connect", {}).toBool());
  };

  connect();
  host.SweepEdges(own);
  host.Drain();
  const long total = CallsToMake();
  int testsStarted = 0;
  int calibrationsStarted = 0;
  while (host.Counts().calls < total) {
    host.Call(own, "Init", init, Expect::Reply);
    host.Drain();
    host.Call(own, "Connect", {}, Expect::Reply);
    host.RandomCalls(own, 200);  // during Connect
    host.Drain();
    connect();
    host.Result(own, "StopTest", {});
    sim->WriteLine("drive 20");
    testsStarted += host.Result(own, "StartTest", {QVariant::fromValue<int>(gQEDRATIASM)}).toInt() == gQEDRAErrNoError;
    host.RandomCalls(own, 300);  // during a test
    sim->WriteLine("drive off");
    connect();
    calibrationsStarted +=
        host.Result(own, "SpanAnalogInput", {QVariant::fromValue<int>(gQEDRAAIIPAU1Torque)}).toInt() == gQEDRAErrNoError;
    host.RandomCalls(own, 300);  // during a calibration
    host.RandomCalls(released, 40, true);
    host.RandomCalls("/Quorlex/clsMahaInterface/999", 10, true);
    host.Drain();
  }

  const HostileCounts& counts = host.Counts();
  std::cout << counts.Table() << "tests started " << testsStarted << ", calibrations started " << calibrationsStarted
            << "\n";
  EXPECT_GT(testsStarted, 0);
  EXPECT_GT(calibrationsStarted, 0);
  EXPECT_EQ(counts.Answers(), counts.calls);
  EXPECT_EQ(counts.unexpected, 0) << counts.Table();
  ASSERT_TRUE(server->Running()) << TestFolder::Read(folder / "server.err");

  // A well-behaved host still gets its work done on the same server.
  client::clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  // (The hostile calls may have changed the controller's constants, so only the flow
  // of readings is looked at.)
  const int frames = FramesSeen();
  EXPECT_TRUE(WaitFor([&] { return FramesSeen() > frames + 8 && maha.TimeSinceLastUpdate() < 1.0f; }, 10000))
      << maha.TimeSinceLastUpdate();
  maha.DisConnect();
  EXPECT_EQ(WithoutCoastdownResults(TestFolder::Read(ini)), WithoutCoastdownResults(settingsBefore));
  host.Release(own);
  const std::string err = TestFolder::Read(folder / "server.err");
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
}

}  // namespace
}  // namespace quorlex::e2e
