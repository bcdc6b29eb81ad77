/*
 * Checks the lift commands and the restraint flag end to end against the simulated controller. The
 * tests compare three things: the frames sent, the LiftEnable flag, which changes as soon as a
 * command is accepted, and the reported position, which follows seconds later as virtual time is
 * run forward. Clearing the tap's log between steps limits the frame checks to the latest action.
 */
#include "calibration/setup_test_support.h"

namespace quorlex {
namespace {

using Frames = std::vector<std::string>;

class LiftsTest : public setup_test::SimulatedDynoTest {
 protected:
  // Reads the stored status directly, because LiftStatus alone cannot tell lifts that are down
  // from lifts still travelling: it is false for both.
  bool LiftBit(int bit) const { return ctx.store.DyneStatusBits[bit]; }
};

TEST_F(LiftsTest, RaisedAtRestTheLiftsTravelUpAndTheFlagIsSet) {
  ConnectQuietly();
  ASSERT_FALSE(dyne.LiftEnable());
  ASSERT_TRUE(LiftBit(1)) << "down at the start";

  EXPECT_EQ(dyne.RaiseLifts(true, false), gQEDRAErrNoError);
  EXPECT_EQ(Sent(), Frames{"5"});
  EXPECT_TRUE(dyne.LiftEnable());
  EXPECT_TRUE(Logged("clsMahaInterface: RaiseLifts..."));
  EXPECT_TRUE(Logged("clsMahaInterface: RaiseLifts - No Error"));

  // The travel is sampled twice. After 2 s neither end position is reported, and after 5 s in all
  // the lifts must have arrived.
  platform.RunFor(2000);
  EXPECT_FALSE(LiftBit(0)) << "on the way";
  EXPECT_FALSE(LiftBit(1)) << "on the way";
  EXPECT_FALSE(dyne.LiftStatus());
  platform.RunFor(3000);
  EXPECT_TRUE(dyne.LiftStatus());

  tap.log.Clear();
  EXPECT_EQ(dyne.LowerLifts(true, false), gQEDRAErrNoError);
  EXPECT_EQ(Sent(), Frames{"6"});
  EXPECT_FALSE(dyne.LiftEnable());
  EXPECT_TRUE(Logged("clsMahaInterface: LowerLifts..."));
  EXPECT_TRUE(Logged("clsMahaInterface: LowerLifts - No Error"));
  // The way down is sampled at the same two moments, and this time bit 1 has to come back.
  platform.RunFor(2000);
  EXPECT_FALSE(LiftBit(0));
  EXPECT_FALSE(LiftBit(1));
  platform.RunFor(3000);
  EXPECT_TRUE(LiftBit(1));
  EXPECT_FALSE(dyne.LiftStatus());
}

TEST_F(LiftsTest, WhileTheLiftsAreToGoUpNoTestStarts) {
  ConnectQuietly();
  ASSERT_EQ(dyne.RaiseLifts(true, false), gQEDRAErrNoError);
  EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrCantStartTestNow);
  // The first refusal came while the lifts were still moving; this wait brings them fully up, so
  // the second one covers the other position.
  platform.RunFor(5000);
  ASSERT_TRUE(dyne.LiftStatus());
  EXPECT_EQ(dyne.StartTest(gQEDRATIConstantTarget), gQEDRAErrCantStartTestNow);
  EXPECT_EQ(dyne.CurTest(), gQEDRATINoTest);
  EXPECT_EQ(Sent(), Frames{"5"}) << "the refused starts sent nothing";

  ASSERT_EQ(dyne.LowerLifts(true, false), gQEDRAErrNoError);
  EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError) << "the lift flag, not the lifts' position, counts";
  EXPECT_EQ(dyne.CurTest(), gQEDRATIWarmup);
  EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
  platform.RunFor(2000);
}

// Raising: the roll speed is looked at before the request, and 0.5 mph itself is slow
// enough. One fresh machine per case, since a raise moves the lifts.
struct RaiseCase {
  double mph;
  bool twd;
  bool fwd;
  std::int32_t result;
  Frames sent;
  bool liftEnable;
};

// The connection, roll speed and lifts start fresh for each row, so no row depends on the order of
// the table.
class RaiseLiftsTest : public setup_test::SimulatedDynoTest, public ::testing::WithParamInterface<RaiseCase> {};

TEST_P(RaiseLiftsTest, SpeedFirstThenTheRequest) {
  const RaiseCase& c = GetParam();
  ConnectQuietly();
  RollsAt(c.mph);
  // RaiseLifts judges the stored speed, so the reading must have arrived before the call. The cast
  // matters for a value such as 0.6, which differs between float and double.
  ASSERT_EQ(dyne.PrimarySpeedMPH(), static_cast<float>(c.mph));
  tap.log.Clear();
  EXPECT_EQ(dyne.RaiseLifts(c.twd, c.fwd), c.result);
  EXPECT_EQ(Sent(), c.sent);
  EXPECT_EQ(dyne.LiftEnable(), c.liftEnable);
  EXPECT_TRUE(Logged("clsMahaInterface: RaiseLifts - " + dyne.ErrorConstantToString(c.result)));
}

// The third row shows the order of the checks: at 3.0 mph a request without TWDLift gets the speed
// refusal, while the same kind of request at rest, in the second row, is an invalid parameter. The
// rows at 0.5 and 0.6 mph stand on either side of the limit, and the fifth shows that FWDLift
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaiseLiftsTest,
    ::testing::Values(RaiseCase{0.0, true, false, gQEDRAErrNoError, {"5"}, true},
                      RaiseCase{0.0, false, true, gQEDRAErrInvalidParameter, {}, false},
                      RaiseCase{3.0, false, false, gQEDRAErrCantRaiseLiftNow, {}, false},
                      RaiseCase{3.0, true, false, gQEDRAErrCantRaiseLiftNow, {}, false},
                      RaiseCase{0.5, true, true, gQEDRAErrNoError, {"5"}, true},
                      RaiseCase{0.6, true, false, gQEDRAErrCantRaiseLiftNow, {}, false}));

TEST_F(LiftsTest, LoweringHasNoSpeedCheck) {
  ConnectQuietly();
  // At this speed a raise would be refused, so the accepted command shows that lowering does not
  // look at the speed.
  RollsAt(20.0);
  tap.log.Clear();
  EXPECT_EQ(dyne.LowerLifts(true, false), gQEDRAErrNoError);
  EXPECT_EQ(Sent(), Frames{"6"});
  EXPECT_EQ(dyne.LowerLifts(false, true), gQEDRAErrInvalidParameter);
  EXPECT_EQ(Sent(), Frames{"6"}) << "no second command";
  EXPECT_TRUE(Logged("clsMahaInterface: LowerLifts - Dev: Invalid Parameter"));
}

TEST_F(LiftsTest, NotConnectedTheLiftsAnswer200WithoutTrafficOrLog) {
  tap.log.Clear();
  EXPECT_EQ(dyne.RaiseLifts(true, false), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.LowerLifts(true, false), gQEDRAErrNoLinkToDevice);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(CountLogged("clsMahaInterface: RaiseLifts"), 0);
  EXPECT_EQ(CountLogged("clsMahaInterface: LowerLifts"), 0);
}

// A lift command the controller refuses on every try, or never answers: a comm error,
// the flag as it was, and the update cycle polling again.
TEST_F(LiftsTest, AFailedLiftCommandLeavesTheFlagAndTheCycleResumes) {
  ConnectQuietly();
  struct Case {
    const char* fault;
    // A pointer to the switch's member lets the same loop body run with either fault.
    sim::FaultRule sim::FaultSwitches::*rule;
  } cases[] = {{"refused", &sim::FaultSwitches::nak_command}, {"unanswered", &sim::FaultSwitches::lose_reply}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Raise comes before lower so that both flag values are tested: the failed raise must leave
    // false, and the failed lower must leave the true set by the successful raise between them.
    // The closing lower restores false for the next fault.
    for (bool raise : {true, false}) {
      const bool flag = ctx.store.LiftEnable;
      tap.log.Clear();
      // Three faults use up exactly the three sends of one command, so the later command with the
      // same frame gets through.
      FaultOn(raise ? "5" : "6", c.rule, 3);
      const std::int32_t result = raise ? dyne.RaiseLifts(true, false) : dyne.LowerLifts(true, false);
      EXPECT_EQ(result, gQEDRAErrCommError);
      EXPECT_EQ(Sent(), Frames(3, raise ? "5" : "6")) << "three sends";
      EXPECT_EQ(ctx.store.LiftEnable, flag);
      EXPECT_TRUE(Logged(std::string("clsMahaInterface: ") + (raise ? "RaiseLifts" : "LowerLifts") +
                         " - DI: Comm Error"));
      tap.log.Clear();
      // Long enough for at least one poll to show up in the freshly cleared log.
      platform.RunFor(1100);
      EXPECT_FALSE(tap.log.TimesOf("D").empty()) << "the update cycle runs again";
      // Leave the flag the other way for the next command.
      ASSERT_EQ(raise ? dyne.RaiseLifts(true, false) : dyne.LowerLifts(true, false), gQEDRAErrNoError);
    }
  }
}

// A refused lift command is sent again after a longer pause than other commands, to
// give the lift drive time.
TEST_F(LiftsTest, ANakedLiftCommandIsResentAfter500Ms) {
  ConnectQuietly();
  struct Case {
    const char* member;
    const char* frame;
    // The lower bound proves the pause was kept, and the upper one rules out a longer wait.
    // GetSystemParameter is the comparison row: its resend comes after 200 ms, so the 500 ms
    // belongs to the lift commands.
    std::int64_t minGapMs;
    std::int64_t maxGapMs;
  } cases[] = {{"RaiseLifts", "5", 500, 550}, {"LowerLifts", "6", 500, 550}, {"GetSystemParameter", "E006", 200, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    tap.log.Clear();
    // One refusal gives exactly two sends, and so a single gap to measure.
    FaultOn(c.frame, &sim::FaultSwitches::nak_command, 1);
    const std::string member = c.member;
    const std::int32_t result = member == "RaiseLifts"   ? dyne.RaiseLifts(true, false)
                                : member == "LowerLifts" ? dyne.LowerLifts(true, false)
                                                         : dyne.GetSystemParameter(2);
    EXPECT_EQ(result, gQEDRAErrNoError);
    const auto times = tap.log.TimesOf(c.frame);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], c.minGapMs);
    EXPECT_LT(times[1] - times[0], c.maxGapMs) << "the pause after an immediate NAK, not a time-out";
  }
}

TEST_F(LiftsTest, BothRestraintPositionsReportStatusFlag11) {
  ConnectQuietly();
  // Each value differs from the one before, which the check for the old position needs; the first
  // round relies on the restraints being out at the start.
  for (bool in : {true, false, true}) {
    device.Machine().SetRestraintsIn(in);
    EXPECT_EQ(dyne.LeftRestraintIn(), !in) << "not before the next status";
    platform.RunFor(1100);
    EXPECT_EQ(dyne.LeftRestraintIn(), in);
    EXPECT_EQ(dyne.RightRestraintIn(), in);
    // A count of 1 means the lock is free; a read that kept it would leave 0 here.
    EXPECT_EQ(ctx.semaphores.Count(ctx.MahaReadingsLock), 1) << "the lock given back";
  }
}

}  // namespace
}  // namespace quorlex
