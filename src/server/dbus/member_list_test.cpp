#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/dbus/member_table.h"

namespace quorlex::dbus {
namespace {

// Every member of the automation interface, by area. The property AutoUpdateEnabled
// has a get and a let under one name, so 234 names make the interface's 235 members.
const std::set<std::string> kInterface = {
    // Object, settings and errors.
    "Active", "BaudRate", "Connected", "ErrorConstantToString", "Init", "InitFromIniFile", "Parity",
    "SaveSettingsToIniFile", "SerialPort", "TraceMessagesOn",
    // Connection.
    "Connect", "DisConnect", "GetSlaveVersion", "SlaveVersion",
    // Update cycle.
    "AutoUpdateEnabled", "AutoUpdateErrorCount", "ResetAutoUpdateErrorCount", "TimeSinceLastUpdate", "Update",
    // Readings.
    "AccelTorque", "AccumulatedMiles", "AccumulatedTime", "BearingTemp", "EStopPressed", "FrameTemp", "FWDSpeedMPH",
    "LastFakeDataReadTime", "LeftWeight", "LiftEnable", "LiftOverride", "LiftStatus", "MeasuringDirection",
    "MotorFault", "MotorOverTemp", "ParasiticsTorque", "PAU1Enable", "PAUIsOverTemp", "PAUTorque",
    "PrimaryAccelMPHPerSec", "PrimarySpeedMPH", "ResetTestDistance", "ResetTestTime", "RightWeight",
    "SecondarySpeedMPH", "StartFakeDataPlayBack", "StartUsingLiveData", "UsingLiveData",
    // Test control.
    "CurTest", "LastTestCompletionStatus", "StartTest", "StopTest",
    // Warm-up.
    "GetWarmupTestParameters", "SetWarmupTestParameters", "WarmupMotorEnable", "WarmupTestTimeSeconds",
    // Parasitic losses.
    "FWDRawTorqueVsMPHCurveA", "FWDRawTorqueVsMPHCurveB", "FWDRawTorqueVsMPHCurveC", "FWDTorqueVsMPHCurveA",
    "FWDTorqueVsMPHCurveB", "FWDTorqueVsMPHCurveC", "GetParasiticsAtSpeed", "GetParasiticsCurves",
    "GetParasiticsTestParameters", "ParasiticsTestBottomSpeedMPH", "ParasiticsTestTopSpeedMPH", "ResetParasitics",
    "SetParasiticsTestParameters", "TWDRawTorqueVsMPHCurveA", "TWDRawTorqueVsMPHCurveB", "TWDRawTorqueVsMPHCurveC",
    "TWDTorqueVsMPHCurveA", "TWDTorqueVsMPHCurveB", "TWDTorqueVsMPHCurveC",
    // Coastdown.
    "CDTestBottomWindowActualBottomSpeed", "CDTestBottomWindowActualHP", "CDTestBottomWindowActualTime",
    "CDTestBottomWindowActualTopSpeed", "CDTestBottomWindowCalcTime", "CDTestBottomWindowRun",
    "CDTestHiWinBottomSpeed", "CDTestHiWinTargetLoadHP", "CDTestHiWinTopSpeed", "CDTestLoWinBottomSpeed",
    "CDTestLoWinTargetLoadHP", "CDTestLoWinTopSpeed", "CDTestTopWindowActualBottomSpeed", "CDTestTopWindowActualHP",
    "CDTestTopWindowActualTime", "CDTestTopWindowActualTopSpeed", "CDTestTopWindowCalcTime", "CDTestTopWindowRun",
    "GetCoastdownTestParameters", "GetLastCoastdownTestResults", "SetCoastdownTestParameters",
    // Constant target and ASM modes.
    "ASM2525GTRLHP", "ASM2525TRLHP", "ASM5015GTRLHP", "ASM5015TRLHP", "ASMTestMode",
    "ConstantTargetTestManualRampRate", "ConstantTargetTestManualTarget", "ConstantTargetTestMode",
    "ConstantTargetTestPowerRampRate", "ConstantTargetTestPowerTarget", "ConstantTargetTestSpeedRampRate",
    "ConstantTargetTestSpeedTarget", "ConstantTargetTestTorqueRampRate", "ConstantTargetTestTorqueTarget",
    "GetASMTestParameters", "GetConstantLoadTestParameters", "GetConstantPowerTestParameters",
    "GetConstantSpeedTestParameters", "GetManualLoadTestParameters", "SetASMTestParameters",
    "SetConstantLoadTestParameters", "SetConstantPowerTestParameters", "SetConstantSpeedTestParameters",
    "SetConstantTargetTestingMode", "SetManualLoadTestParameters",
    // Vehicle simulation.
    "AvgISEPercent", "GetVehSimTestHPIntWinErrors", "GetVehSimTestHPIntWinParameters", "GetVehSimTestParameters",
    "ResetVehSimTestHPIntWinErrors", "ResetVehSimTestISE", "SetVehSimTestHPIntWinParameters",
    "SetVehSimTestParameters", "VehSimTestAugBreakingActive", "VehSimTestAugBreakingEnabled",
    "VehSimTestAugBreakingForceLimit", "VehSimTestAugBreakingForceMultiplier", "VehSimTestGTRLHPAPF",
    "VehSimTestGTRLHPAt50", "VehSimTestGTRLHPBPF", "VehSimTestGTRLHPCPF", "VehSimTestHPIntWinActualHPSum",
    "VehSimTestHPIntWinAvgHPEHP", "VehSimTestHPIntWinAvgHPEPercent", "VehSimTestHPIntWinInstHPEHP",
    "VehSimTestHPIntWinInstHPEPercent", "VehSimTestHPIntWinNumSamples", "VehSimTestHPIntWinTargetHPSum",
    "VehSimTestInertiaSimEnabled", "VehSimTestOnlyIntegrateInWindow", "VehSimTestTRLHPAPF", "VehSimTestTRLHPAt50",
    "VehSimTestTRLHPBPF", "VehSimTestTRLHPCPF", "VehSimTestVehicleWeight", "VehSimTestWindowEndTime",
    "VehSimTestWindowStartTime",
    // Analog inputs, system parameters, controller constants and flash.
    "BearingTempNegSpan", "BearingTempPosSpan", "BearingTempZeroVoltage", "CalArmLength", "CalWeight",
    "FrameTempNegSpan", "FrameTempPosSpan", "FrameTempZeroVoltage", "FWDBaseDistanceNegSpan",
    "FWDBaseDistancePosSpan", "FWDBaseDistanceZeroVoltage", "FWDBaseEquivalentWeight", "FWDBaseMaxWheelbase",
    "FWDBaseMinWheelbase", "FWDPulsesPerRev", "GetAnalogInputCalibration", "GetPIDConstants", "GetSystemParameter",
    "HasActiveRestaints", "IsFWDDyno", "LeftScaleNegSpan", "LeftScalePosSpan", "LeftScaleZeroVoltage",
    "NegativeVoltageSpanAnalogInput", "PAU1TorqueNegSpan", "PAU1TorquePosSpan", "PAU1TorqueZeroVoltage",
    "PAUGearRatio", "PositiveVoltageSpanAnalogInput", "PrimaryPulsesPerRev", "ResetPIDValues",
    "RestraintBackoffTime", "RightScaleNegSpan", "RightScalePosSpan", "RightScaleZeroVoltage", "RollDiameter",
    "SaveCalibrationToFLASH", "ScaleCalArmRatio", "ScaleCalWeight", "SecondaryPulsesPerRev",
    "SetAnalogInputCalibration", "SetPIDConstants", "SetSystemParameter", "SpeedPIDD", "SpeedPIDI", "SpeedPIDP",
    "TempInputHighCalDegreesF", "TempInputLowCalDegreesF", "TorquePIDD", "TorquePIDI", "TorquePIDP",
    "TWDEquivalentWeight", "ZeroAnalogInput",
    // Load cell and weight scale calibration.
    "SpanAnalogInput",
    // Lifts, restraints and the front-wheel-drive base.
    "CenterRestraints", "CenterRestraintsEnable", "EdgeRestraints", "EdgeRestraintsEnable", "EngageFWDBaseEnable",
    "ExtendFWDBaseEnable", "ExtendFWDBaseToLimit", "FWDBaseAtExtendLimit", "FWDBaseAtRetractLimit",
    "FWDBaseLiftEnable", "FWDBaseLiftStatus", "FWDBaseMoving", "FWDWheelBase", "LeftRestraintCentered",
    "LeftRestraintIn", "LeftRestraintMoving", "LowerLifts", "RaiseLifts", "RetractFWDBaseEnable",
    "RetractFWDBaseToLimit", "RetraintsEdged", "RightRestraintCentered", "RightRestraintIn", "RightRestraintMoving",
    "SetFWDBaseDistance", "SetFWDBaseState", "StopFWDBase", "StopRestraints",
};

// Members whose areas are still being built. A member that lands in the table comes
// off this list.
const std::set<std::string> kStillToCome = {};

TEST(MemberList, TheInterfaceHas234Names) { EXPECT_EQ(kInterface.size(), 234u); }

TEST(MemberList, TheTableHoldsEveryMemberOfTheInterfaceThatHasLanded) {
  std::set<std::string> table;
  for (const Member& m : MahaMemberTable()) table.insert(m.name);
  for (const std::string& name : table) {
    EXPECT_TRUE(kInterface.contains(name)) << name << " is not a member of the interface";
    EXPECT_FALSE(kStillToCome.contains(name)) << name << " has landed: take it off kStillToCome";
  }
  for (const std::string& name : kInterface) {
    if (kStillToCome.contains(name)) continue;
    EXPECT_TRUE(table.contains(name)) << name << " is missing from the member table";
  }
  for (const std::string& name : kStillToCome) {
    EXPECT_TRUE(kInterface.contains(name)) << name << " on kStillToCome is not a member of the interface";
  }
}

}  // namespace
}  // namespace quorlex::dbus
