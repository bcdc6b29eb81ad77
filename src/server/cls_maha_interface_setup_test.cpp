/*
 * Holds the members with a fixed result to a table of expected values and trace lines.
 * FixedMembers supplies the rows, and CheckEveryFixedMember calls each one and compares its
 * result, the growth of the log and the recorded requests. The same table runs before and after
 * connecting, and once more with the trace switch off, so neither the device nor the logging can
 * alter an answer. A last test covers the two parameters that come out of the store, which must
 * cause no traffic either.
 */
#include <functional>

#include "calibration/setup_test_support.h"

namespace quorlex {
namespace {

// A member with a fixed result: what it returns (Booleans as 0/1) and whether it
// writes the not-implemented line.
struct Fixed {
  // Also builds the expected trace line, so it has to be spelled exactly as the member logs
  // itself, odd spellings such as RetraintsEdged included.
  const char* member;
  // Takes lambdas and plain member pointers alike; the int, float and bool results all convert to
  // double, which lets one table hold them.
  std::function<double(clsMahaInterface&)> call;
  // For the members that return an error constant, 1 is gQEDRAErrUnknownCommand and 0 is
  // gQEDRAErrNoError.
  double result;
  bool notImplemented;
};

using C = clsMahaInterface;
// Names for the last column of the table, easier to tell apart there than true and false.
constexpr bool kTraced = true;
constexpr bool kSilent = false;

// The table is built on the first call and shared from then on. A member may have several rows:
// ZeroAnalogInput is called with two real inputs and with 99 to show that the index makes no
// difference. A member that gains a real implementation has to leave this table, since its result,
// its trace and its silence on the line are all fixed here.
const std::vector<Fixed>& FixedMembers() {
  static const std::vector<Fixed> members = {
      // Analog inputs: the voltage spans succeed, the others are unknown commands.
      {"GetAnalogInputCalibration", [](C& d) { return d.GetAnalogInputCalibration(gQEDRAAIIPAU1Torque); }, 1, kTraced},
      {"SetAnalogInputCalibration",
       [](C& d) { return d.SetAnalogInputCalibration(gQEDRAAIILeftScale, 1.0f, 2.0f, -2.0f); }, 1, kTraced},
      {"ZeroAnalogInput", [](C& d) { return d.ZeroAnalogInput(gQEDRAAIIPAU1Torque); }, 1, kTraced},
      {"ZeroAnalogInput", [](C& d) { return d.ZeroAnalogInput(gQEDRAAIIBearingTemp); }, 1, kTraced},
      {"ZeroAnalogInput", [](C& d) { return d.ZeroAnalogInput(static_cast<QEDRAAnalogInputIndeces>(99)); }, 1, kTraced},
      {"PositiveVoltageSpanAnalogInput", [](C& d) { return d.PositiveVoltageSpanAnalogInput(gQEDRAAIIPAU1Torque); },
       0, kTraced},
      {"PositiveVoltageSpanAnalogInput",
       [](C& d) { return d.PositiveVoltageSpanAnalogInput(static_cast<QEDRAAnalogInputIndeces>(0)); }, 0, kTraced},
      {"NegativeVoltageSpanAnalogInput", [](C& d) { return d.NegativeVoltageSpanAnalogInput(gQEDRAAIIRightScale); },
       0, kTraced},
      {"PAU1TorqueZeroVoltage", &C::PAU1TorqueZeroVoltage, 0, kTraced},
      {"PAU1TorquePosSpan", &C::PAU1TorquePosSpan, 0, kTraced},
      {"PAU1TorqueNegSpan", &C::PAU1TorqueNegSpan, 0, kTraced},
      {"LeftScaleZeroVoltage", &C::LeftScaleZeroVoltage, 0, kTraced},
      {"LeftScalePosSpan", &C::LeftScalePosSpan, 0, kTraced},
      {"LeftScaleNegSpan", &C::LeftScaleNegSpan, 0, kTraced},
      {"RightScaleZeroVoltage", &C::RightScaleZeroVoltage, 0, kTraced},
      {"RightScalePosSpan", &C::RightScalePosSpan, 0, kTraced},
      {"RightScaleNegSpan", &C::RightScaleNegSpan, 0, kTraced},
      {"FrameTempZeroVoltage", &C::FrameTempZeroVoltage, 0, kTraced},
      {"FrameTempPosSpan", &C::FrameTempPosSpan, 0, kTraced},
      {"FrameTempNegSpan", &C::FrameTempNegSpan, 0, kTraced},
      {"BearingTempZeroVoltage", &C::BearingTempZeroVoltage, 0, kTraced},
      {"BearingTempPosSpan", &C::BearingTempPosSpan, 0, kTraced},
      {"BearingTempNegSpan", &C::BearingTempNegSpan, 0, kTraced},
      {"FWDBaseDistanceZeroVoltage", &C::FWDBaseDistanceZeroVoltage, 0, kSilent},
      {"FWDBaseDistancePosSpan", &C::FWDBaseDistancePosSpan, 0, kSilent},
      {"FWDBaseDistanceNegSpan", &C::FWDBaseDistanceNegSpan, 0, kSilent},
      // System parameters without a device variable.
      {"FWDBaseEquivalentWeight", &C::FWDBaseEquivalentWeight, 0, kSilent},
      {"FWDPulsesPerRev", &C::FWDPulsesPerRev, 0, kSilent},
      {"FWDBaseMinWheelbase", &C::FWDBaseMinWheelbase, 0, kSilent},
      {"FWDBaseMaxWheelbase", &C::FWDBaseMaxWheelbase, 0, kSilent},
      {"IsFWDDyno", &C::IsFWDDyno, 0, kSilent},
      {"HasActiveRestaints", &C::HasActiveRestaints, 0, kSilent},
      {"CalArmLength", &C::CalArmLength, 0, kTraced},
      {"CalWeight", &C::CalWeight, 0, kTraced},
      {"ScaleCalWeight", &C::ScaleCalWeight, 0, kTraced},
      {"ScaleCalArmRatio", &C::ScaleCalArmRatio, 0, kTraced},
      {"PrimaryPulsesPerRev", &C::PrimaryPulsesPerRev, 0, kTraced},
      {"SecondaryPulsesPerRev", &C::SecondaryPulsesPerRev, 0, kTraced},
      {"TempInputLowCalDegreesF", &C::TempInputLowCalDegreesF, 0, kTraced},
      {"TempInputHighCalDegreesF", &C::TempInputHighCalDegreesF, 0, kTraced},
      {"RestraintBackoffTime", &C::RestraintBackoffTime, 0, kTraced},
      {"PAUGearRatio", &C::PAUGearRatio, 0, kTraced},
      // Controller constants.
      {"GetPIDConstants", [](C& d) { return d.GetPIDConstants(gQEDRAPITorquePID); }, 1, kTraced},
      {"SetPIDConstants", [](C& d) { return d.SetPIDConstants(gQEDRAPISpeedPID, 1.0f, 0.5f, 0.1f); }, 0, kTraced},
      {"ResetPIDValues", [](C& d) { return d.ResetPIDValues(gQEDRAPITorquePID); }, 0, kTraced},
      {"TorquePIDP", &C::TorquePIDP, 0, kTraced},
      {"TorquePIDI", &C::TorquePIDI, 0, kTraced},
      {"TorquePIDD", &C::TorquePIDD, 0, kTraced},
      {"SpeedPIDP", &C::SpeedPIDP, 0, kTraced},
      {"SpeedPIDI", &C::SpeedPIDI, 0, kTraced},
      {"SpeedPIDD", &C::SpeedPIDD, 0, kTraced},
      // Restraints.
      {"CenterRestraints", &C::CenterRestraints, 0, kSilent},
      {"EdgeRestraints", &C::EdgeRestraints, 0, kSilent},
      {"StopRestraints", &C::StopRestraints, 0, kTraced},
      {"CenterRestraintsEnable", &C::CenterRestraintsEnable, 0, kSilent},
      {"EdgeRestraintsEnable", &C::EdgeRestraintsEnable, 0, kSilent},
      {"LeftRestraintMoving", &C::LeftRestraintMoving, 0, kSilent},
      {"RightRestraintMoving", &C::RightRestraintMoving, 0, kTraced},
      {"LeftRestraintCentered", &C::LeftRestraintCentered, 0, kTraced},
      {"RightRestraintCentered", &C::RightRestraintCentered, 0, kTraced},
      {"RetraintsEdged", &C::RetraintsEdged, 1, kTraced},
      // The front-wheel-drive base.
      {"ExtendFWDBaseToLimit", &C::ExtendFWDBaseToLimit, 0, kSilent},
      {"RetractFWDBaseToLimit", &C::RetractFWDBaseToLimit, 0, kTraced},
      {"StopFWDBase", &C::StopFWDBase, 0, kTraced},
      {"SetFWDBaseDistance", [](C& d) { return d.SetFWDBaseDistance(100.0f, true); }, 0, kTraced},
      {"SetFWDBaseState", [](C& d) { return d.SetFWDBaseState(true); }, 0, kTraced},
      {"EngageFWDBaseEnable", &C::EngageFWDBaseEnable, 0, kSilent},
      {"ExtendFWDBaseEnable", &C::ExtendFWDBaseEnable, 0, kSilent},
      {"FWDBaseAtExtendLimit", &C::FWDBaseAtExtendLimit, 0, kSilent},
      {"FWDBaseAtRetractLimit", &C::FWDBaseAtRetractLimit, 0, kSilent},
      {"FWDBaseLiftEnable", &C::FWDBaseLiftEnable, 0, kSilent},
      {"FWDBaseLiftStatus", &C::FWDBaseLiftStatus, 0, kSilent},
      {"FWDBaseMoving", &C::FWDBaseMoving, 0, kSilent},
      {"RetractFWDBaseEnable", &C::RetractFWDBaseEnable, 0, kTraced},
      {"FWDWheelBase", &C::FWDWheelBase, 0, kSilent},
  };
  return members;
}

// The simulated device and the tap that records requests come from the base class; this class adds
// the walk through the table, which needs no connection and can be repeated within a test.
class FixedSetupMembersTest : public setup_test::SimulatedDynoTest {
 protected:
  // Every fixed member once: its result, its trace line or none, and no traffic.
  void CheckEveryFixedMember() {
    for (const Fixed& f : FixedMembers()) {
      SCOPED_TRACE(f.member);
      // Requests left by connecting or by the row before must not be held against this member.
      tap.log.Clear();
      const std::string line = std::string("clsMahaInterface: ") + f.member;
      // Counted as a difference because the log keeps growing: the table runs twice in one test,
      // and some members have more than one row.
      const int before = CountLogged(line);
      EXPECT_EQ(f.call(dyne), f.result);
      EXPECT_EQ(CountLogged(line) - before, f.notImplemented ? 1 : 0);
      // The count was taken without the suffix; the exact text is compared with the last line,
      // which also shows that nothing was logged after it.
      if (f.notImplemented) {
        EXPECT_EQ(LogLines().back(), line + "(Not Implemented)");
      }
      EXPECT_TRUE(tap.log.requests.empty()) << "nothing sent";
    }
  }
};

TEST_F(FixedSetupMembersTest, ResultsAndTracesAreTheSameConnectedOrNot) {
  // The first pass runs before any connection, so these members must answer without a link and not
  // return gQEDRAErrNoLinkToDevice.
  CheckEveryFixedMember();
  ConnectQuietly();
  // The machine reports what these members would have to ignore.
  device.Machine().SetRestraintsIn(true);
  // Restraints that are in and rolls that turn give the device something to report;
  // RightRestraintCentered, for one, must still say 0.
  RollsAt(25.0);
  CheckEveryFixedMember();
}

TEST_F(FixedSetupMembersTest, WithoutTheTraceSwitchNothingIsLogged) {
  // The switch silences the trace lines but must leave the results alone, so the expected values
  // are the same as with it on.
  ctx.log.ClsCal = false;
  // The whole log is measured, not single names, so a line under any other name would show up too.
  const auto before = LogLines().size();
  for (const Fixed& f : FixedMembers()) EXPECT_EQ(f.call(dyne), f.result) << f.member;
  EXPECT_EQ(LogLines().size(), before);
}

TEST_F(FixedSetupMembersTest, TheStoredParametersAreReportedWithoutTraffic) {
  ConnectQuietly();
  // Written after connecting, because connecting may read these parameters from the device and
  // replace what the test put there.
  ctx.store.RollDiameter = 8.75f;
  ctx.store.BaseInertia = 2500.0f;
  EXPECT_EQ(dyne.RollDiameter(), 8.75f);
  EXPECT_EQ(dyne.TWDEquivalentWeight(), 2500.0f);
  // The log of requests is not cleared in this test, so the check also counts on ConnectQuietly
  // leaving it empty.
  EXPECT_TRUE(tap.log.requests.empty());
  // Unlike the unimplemented parameters, these two leave no trace line when they are read.
  EXPECT_EQ(CountLogged("clsMahaInterface: RollDiameter"), 0);
  EXPECT_EQ(CountLogged("clsMahaInterface: TWDEquivalentWeight"), 0);
}

}  // namespace
}  // namespace quorlex
