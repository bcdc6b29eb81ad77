// The commands that leave the machine safe, faulted one exchange at a time against the
// simulated controller: each is sent again until it goes through, the test ends, and
// nothing is left on; a StopTest whose own command failed says so.
#include <gtest/gtest.h>

#include "dynotests/procedure_sim_test_support.h"

namespace quorlex {
namespace {

using procedure_test::Commands;
using procedure_test::FaultFrames;
using procedure_test::FrameFault;
using procedure_test::WithoutPolls;

constexpr const char* kRestingTarget = "F201=252.5 lbf";
constexpr const char* kRestoredTarget = "F201=0.0 lbf";

class SafetyCommandsSimTest : public procedure_test::SimulatedDyneTest {};

// Each safety command of the warm-up's shutdown, refused or unanswered three times: it
// goes once more, and the warm-up, which ran its time, ends as it would have.
TEST_F(SafetyCommandsSimTest, AFailedShutdownCommandIsSentAgainUntilTheMachineIsSafe) {
  struct Case {
    const char* request;
    const char* name;
    int exchange;  // which of the run's exchanges of that request fails
    FrameFault fault;
  };
  const Case cases[] = {
      {"0", "Regulator Off", 1, FrameFault::Nak},        {"K", "Motor Off", 1, FrameFault::Nak},
      {"K", "Motor Off", 1, FrameFault::Lose},           {"0", "Regulator Off", 2, FrameFault::Nak},
      {"0", "Regulator Off", 2, FrameFault::Lose},       {"B", "Augmented Breaking Off", 1, FrameFault::Nak},
      {"b", "Belt Compensation Off", 1, FrameFault::Lose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " exchange " + std::to_string(c.exchange) +
                 (c.fault == FrameFault::Nak ? " refused" : " lost"));
    ASSERT_TRUE(dyne.Connect());
    ASSERT_EQ(dyne.SetWarmupTestParameters(10.0f), gQEDRAErrNoError);
    tap.log.Clear();
    FaultFrames(tap, Machine(), c.request, c.exchange, c.fault);
    const std::string again = std::string("\"") + c.name + "\" failed (status " +
                              (c.fault == FrameFault::Nak ? "5" : "4") + "): sent again";
    const int againBefore = CountLogged(again);
    ASSERT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded(120000)) << "the test ends";

    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
    Commands healthy{"J", "0", "K", kRestingTarget, "2", "0", kRestoredTarget, "B", "I", "S", "b"};
    // The failed exchange's three frames and the one that went through.
    const auto failed = std::find_if(healthy.begin(), healthy.end(), [&, n = 0](const std::string& r) mutable {
      return r == c.request && ++n == c.exchange;
    });
    healthy.insert(failed, {c.request, c.request, c.request});
    EXPECT_EQ(WithoutPolls(Sent()), healthy);
    EXPECT_EQ(CountLogged(again), againBefore + 1);
    ExpectAllOff();
    tap.beforeDevice = nullptr;
    dyne.DisConnect();
    platform.RunFor(1000);
  }
}

// "Regulator Off" of StopTest refused or lost during a regulated test: StopTest says so
// with 202, the procedure sends it again, and the test ends Aborted.
TEST_F(SafetyCommandsSimTest, AStopTestWhoseRegulatorOffFailedReturns202AndTheTestEndsAbortedWithItOff) {
  struct Case {
    std::int32_t test;
    const char* banner;
    FrameFault fault;
  };
  const Case cases[] = {{gQEDRATIASM, "**** ASM Test Aborted ****", FrameFault::Nak},
                        {gQEDRATIASM, "**** ASM Test Aborted ****", FrameFault::Lose},
                        {gQEDRATIVehSim, "**** Vehicle Simulation Test Aborted ****", FrameFault::Nak},
                        {gQEDRATIVehSim, "**** Vehicle Simulation Test Aborted ****", FrameFault::Lose}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.banner) + (c.fault == FrameFault::Nak ? " refused" : " lost"));
    ASSERT_TRUE(dyne.Connect());
    ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 8.0f, 0.0f, 0.0f, 0.0f), gQEDRAErrNoError);
    Machine().Car().Drive(20);
    ASSERT_EQ(dyne.StartTest(c.test), gQEDRAErrNoError);
    platform.RunFor(5000);
    ASSERT_TRUE(Machine().Regulator().On());
    tap.log.Clear();
    FaultFrames(tap, Machine(), "0", 1, c.fault);

    EXPECT_EQ(dyne.StopTest(), gQEDRAErrCommError);
    EXPECT_TRUE(Logged("clsMahaInterface: StopTest - DI: Comm Error")) << "the trace says so";
    ASSERT_TRUE(RunUntilEnded(5000));
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
    EXPECT_TRUE(Logged(c.banner));
    EXPECT_EQ(WithoutPolls(Sent()), (Commands{"0", "0", "0", "B", "b", "0"})) << "sent again by the procedure";
    ExpectAllOff();
    tap.beforeDevice = nullptr;
    Machine().Car().Drive(0);
    dyne.DisConnect();
    platform.RunFor(1000);
  }
}

}  // namespace
}  // namespace quorlex
