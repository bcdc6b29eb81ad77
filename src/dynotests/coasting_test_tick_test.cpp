// The tick frame that the parasitic-loss test and the coastdown share, ticked by hand
// on a bare context at stages that send nothing: each test's stage trace, with a stop
// request and with a device fault, and a run-time error logged under its own routine.
#include <gtest/gtest.h>

#include <string>

#include "dynotests/coastdown.h"
#include "dynotests/parasitics.h"
#include "server/object_test_support.h"

namespace quorlex {
namespace {

struct CoastingCase {
  const char* name;
  void (*tick)(ProcessContext&);
  std::int16_t& (*pass)(ProcessContext&);
  // The window being measured during these ticks.
  std::int16_t passValue;
  bool& (*aborted)(ProcessContext&);
  // A stage that waits for the rolls and sends nothing.
  std::int16_t waitStage;
  // The stage trace of a stop request seen there, and the stage it goes to.
  std::string stopLine;
  std::int16_t stoppedStage;
  // The stage trace of a device fault seen there.
  std::string faultLine;
  // A stage whose work fails here, the error's first log line, and the stage after it.
  std::int16_t failingStage;
  std::string errorLine;
  std::int16_t stageAfterError;
};

const CoastingCase kCases[] = {
    {"Parasitics", PerformParasitics, [](ProcessContext& c) -> std::int16_t& { return c.testControl.Parasitics.Pass; }, 3,
     [](ProcessContext& c) -> bool& { return c.testControl.Parasitics.Aborted; }, 4,
     "** PerformParasitics-Stage:003->015  Spd:12.3  Pas:03  AbtRq:True  Abtd:True  DynErr:False", 16,
     "** PerformParasitics-Stage:003->004  Spd:12.3  Pas:03  AbtRq:True  Abtd:False  DynErr:True", 17,
     "modMain: PerformParasitics (17)-ERROR-Code:", 999},
    {"Coastdown", PerformCoastdown, [](ProcessContext& c) -> std::int16_t& { return c.testControl.Coastdown.Pass; }, 1,
     [](ProcessContext& c) -> bool& { return c.testControl.Coastdown.Aborted; }, 9,
     "** Coastdown-Stage:008->021  Spd:12.3  Pas:01  AbortReq:True  Aborted:True  DynError:False", 22,
     "** Coastdown-Stage:008->009  Spd:12.3  Pas:01  AbortReq:True  Aborted:False  DynError:True", 20,
     "modMain: PerformCoastdown (20)-ERROR-Code:6", 20},
};

class CoastingTestTickTest : public object_test::ContextTest {
 protected:
  // The test ticked once at `stage`, its last traced stage the one before, the rolls
  // at 12.34 mph, a command of the last tick still marked.
  void TickAt(const CoastingCase& c, std::int16_t stage, bool abortReq) {
    c.pass(ctx) = c.passValue;
    c.aborted(ctx) = false;
    ctx.testControl.ProcCmdIssued = true;
    ctx.testControl.TestStage = stage;
    ctx.testControl.LastLoggedStage = static_cast<std::int16_t>(stage - 1);
    ctx.testControl.AbortReq = abortReq;
    ctx.store.PrimarySpeedMPH = 12.34f;
    c.tick(ctx);
  }
};

TEST_F(CoastingTestTickTest, AStopRequestIsTracedWithTheTestsTextsAndSendsItToItsShutdown) {
  for (const CoastingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TickAt(c, c.waitStage, true);
    EXPECT_TRUE(Logged(c.stopLine));
    EXPECT_TRUE(c.aborted(ctx));
    EXPECT_EQ(ctx.testControl.TestStage, c.stoppedStage);
    EXPECT_FALSE(ctx.testControl.ProcCmdIssued);
  }
}

TEST_F(CoastingTestTickTest, ADeviceFaultBecomesAStopRequestTracedOnTheTickThatSeesIt) {
  ctx.store.DyneStatusBits[13] = true;
  for (const CoastingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TickAt(c, c.waitStage, false);
    EXPECT_TRUE(Logged(c.faultLine));
    EXPECT_TRUE(ctx.testControl.AbortReq);
    EXPECT_FALSE(c.aborted(ctx)) << "acted on next tick";
  }
}

TEST_F(CoastingTestTickTest, ARunTimeErrorIsLoggedUnderTheTestsRoutineAndBecomesAStopRequest) {
  // No torque constant: the parasitics' results have no horsepower form. A load of
  // 1e-38 hp, which the coastdown's parameters accept: the window's calculated time is
  // beyond a Single.
  ctx.store.TorqueHPConstant = 0.0f;
  ctx.store.BaseInertia = 3000.0f;
  ParasiticsWork& p = ctx.testControl.Parasitics;
  p.Weight.fill(1.0);
  // Windows timed 4 s by both timings, so that the fit is what fails.
  p.StopwatchTime.fill(4.0f);
  p.StopwatchRead.fill(true);
  p.TickTime.fill(4000);
  ctx.testControl.CoastdownWindows[0] = {30.0f, 25.0f, 20.0f, 1e-38f};
  // The coastdown's window timed 9.8 s by both, so that its calculated time is what fails.
  ctx.store.Stopwatch1 = 9.8f;
  ctx.testControl.Coastdown.StopwatchRead = true;
  ctx.testControl.Coastdown.Results[0].TickTime = 9800;
  for (const CoastingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = CountLogged(c.errorLine);
    TickAt(c, c.failingStage, false);
    EXPECT_EQ(CountLogged(c.errorLine), before + 1);
    EXPECT_TRUE(ctx.testControl.AbortReq);
    EXPECT_EQ(ctx.testControl.TestStage, c.stageAfterError);
  }
}

}  // namespace
}  // namespace quorlex
