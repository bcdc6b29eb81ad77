#include "server/dbus/member_table.h"

#include <QXmlStreamReader>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "server/dbus/bus_names.h"
#include "server/dbus/dbus_value.h"
#include "server/dbus/type_library_xml.h"
#include "server/object_test_support.h"

namespace quorlex::dbus {
namespace {

// A method as the type library shows it: input names and types, then the outputs.
struct Shown {
  std::string in;
  std::string out;
  std::vector<std::string> inNames;
  int count = 0;
};

std::map<std::string, Shown> MethodsOfMahaInterface(const std::string& xml, std::vector<std::string>& properties) {
  std::map<std::string, Shown> methods;
  QXmlStreamReader reader(QString::fromStdString(xml));
  bool inMaha = false;
  Shown* current = nullptr;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const auto name = reader.name();
      const auto attr = reader.attributes();
      if (name == u"interface") inMaha = attr.value("name") == QLatin1String(kMahaInterface);
      if (!inMaha) continue;
      if (name == u"method") {
        current = &methods[attr.value("name").toString().toStdString()];
        ++current->count;
      } else if (name == u"arg" && current != nullptr) {
        const std::string type = attr.value("type").toString().toStdString();
        if (attr.value("direction") == u"in") {
          current->in += type;
          current->inNames.push_back(attr.value("name").toString().toStdString());
        } else {
          current->out += type;
        }
      } else if (name == u"property") {
        properties.push_back(attr.value("name").toString().toStdString() + ":" +
                             attr.value("type").toString().toStdString() + ":" +
                             attr.value("access").toString().toStdString());
      }
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return methods;
}

// The type library's members with their automation types: Boolean b, Integer n, Long
// and enumerations i, Single d, Byte y, String s; the result first among the outputs.
struct Expected {
  const char* name;
  const char* in;
  const char* out;
  std::vector<std::string> inNames;
};

const Expected kTypeLibrary[] = {
    {"Active", "", "b", {}},
    {"BaudRate", "", "i", {}},
    {"Connected", "", "b", {}},
    {"ErrorConstantToString", "i", "s", {"TheError"}},
    {"Init", "bnis", "", {"BeActive", "SerialPort", "BaudRate", "Parity"}},
    {"InitFromIniFile", "ss", "b", {"IniFileName", "SectionName"}},
    {"Parity", "", "s", {}},
    {"SaveSettingsToIniFile", "ss", "", {"IniFile", "SectionName"}},
    {"SerialPort", "", "n", {}},
    {"TraceMessagesOn", "", "b", {}},
    {"Connect", "", "b", {}},
    {"DisConnect", "", "", {}},
    {"GetSlaveVersion", "", "i", {}},
    {"SlaveVersion", "", "d", {}},
    {"AutoUpdateEnabled", "", "b", {}},
    {"AutoUpdateErrorCount", "", "i", {}},
    {"ResetAutoUpdateErrorCount", "", "", {}},
    {"TimeSinceLastUpdate", "", "d", {}},
    {"Update", "", "b", {}},
    {"AccelTorque", "", "d", {}},
    {"AccumulatedMiles", "", "d", {}},
    {"AccumulatedTime", "", "d", {}},
    {"BearingTemp", "", "d", {}},
    {"EStopPressed", "", "b", {}},
    {"FrameTemp", "", "d", {}},
    {"FWDSpeedMPH", "", "d", {}},
    {"LastFakeDataReadTime", "", "d", {}},
    {"LeftWeight", "", "d", {}},
    {"LiftEnable", "", "b", {}},
    {"LiftOverride", "", "b", {}},
    {"LiftStatus", "", "b", {}},
    {"MeasuringDirection", "", "n", {}},
    {"MotorFault", "", "b", {}},
    {"MotorOverTemp", "", "b", {}},
    {"ParasiticsTorque", "", "d", {}},
    {"PAU1Enable", "", "b", {}},
    {"PAUIsOverTemp", "", "b", {}},
    {"PAUTorque", "", "d", {}},
    {"PrimaryAccelMPHPerSec", "", "d", {}},
    {"PrimarySpeedMPH", "", "d", {}},
    {"ResetTestDistance", "", "i", {}},
    {"ResetTestTime", "", "i", {}},
    {"RightWeight", "", "d", {}},
    {"SecondarySpeedMPH", "", "d", {}},
    {"StartFakeDataPlayBack", "s", "b", {"FakeDataFileName"}},
    {"StartUsingLiveData", "", "b", {}},
    {"UsingLiveData", "", "b", {}},
    // Dynamometer setup: analog inputs, system parameters and controller constants.
    {"BearingTempNegSpan", "", "d", {}},
    {"BearingTempPosSpan", "", "d", {}},
    {"BearingTempZeroVoltage", "", "d", {}},
    {"CalArmLength", "", "d", {}},
    {"CalWeight", "", "d", {}},
    {"FrameTempNegSpan", "", "d", {}},
    {"FrameTempPosSpan", "", "d", {}},
    {"FrameTempZeroVoltage", "", "d", {}},
    {"FWDBaseDistanceNegSpan", "", "d", {}},
    {"FWDBaseDistancePosSpan", "", "d", {}},
    {"FWDBaseDistanceZeroVoltage", "", "d", {}},
    {"FWDBaseEquivalentWeight", "", "d", {}},
    {"FWDBaseMaxWheelbase", "", "d", {}},
    {"FWDBaseMinWheelbase", "", "d", {}},
    {"FWDPulsesPerRev", "", "d", {}},
    {"GetAnalogInputCalibration", "i", "i", {"WhichInput"}},
    {"GetPIDConstants", "i", "i", {"WhichPID"}},
    {"GetSystemParameter", "y", "i", {"WhichParam"}},
    {"HasActiveRestaints", "", "b", {}},
    {"IsFWDDyno", "", "b", {}},
    {"LeftScaleNegSpan", "", "d", {}},
    {"LeftScalePosSpan", "", "d", {}},
    {"LeftScaleZeroVoltage", "", "d", {}},
    {"NegativeVoltageSpanAnalogInput", "i", "i", {"WhichInput"}},
    {"PAU1TorqueNegSpan", "", "d", {}},
    {"PAU1TorquePosSpan", "", "d", {}},
    {"PAU1TorqueZeroVoltage", "", "d", {}},
    {"PAUGearRatio", "", "d", {}},
    {"PositiveVoltageSpanAnalogInput", "i", "i", {"WhichInput"}},
    {"PrimaryPulsesPerRev", "", "d", {}},
    {"ResetPIDValues", "i", "i", {"WhichPID"}},
    {"RestraintBackoffTime", "", "d", {}},
    {"RightScaleNegSpan", "", "d", {}},
    {"RightScalePosSpan", "", "d", {}},
    {"RightScaleZeroVoltage", "", "d", {}},
    {"RollDiameter", "", "d", {}},
    {"ScaleCalArmRatio", "", "d", {}},
    {"ScaleCalWeight", "", "d", {}},
    {"SecondaryPulsesPerRev", "", "d", {}},
    {"SetAnalogInputCalibration", "iddd", "i", {"WhichInput", "NewZeroVolts", "NewPosVoltsSpan", "NewNegVoltsSpan"}},
    {"SetPIDConstants", "iddd", "i", {"WhichPID", "NewP", "NewI", "NewD"}},
    {"SetSystemParameter", "id", "i", {"WhichParam", "NewValue"}},
    {"SpeedPIDD", "", "d", {}},
    {"SpeedPIDI", "", "d", {}},
    {"SpeedPIDP", "", "d", {}},
    {"TempInputHighCalDegreesF", "", "d", {}},
    {"TempInputLowCalDegreesF", "", "d", {}},
    {"TorquePIDD", "", "d", {}},
    {"TorquePIDI", "", "d", {}},
    {"TorquePIDP", "", "d", {}},
    {"TWDEquivalentWeight", "", "d", {}},
    {"ZeroAnalogInput", "i", "i", {"WhichInput"}},
    // Lifts, restraints and the front-wheel-drive base.
    {"CenterRestraints", "", "i", {}},
    {"CenterRestraintsEnable", "", "b", {}},
    {"EdgeRestraints", "", "i", {}},
    {"EdgeRestraintsEnable", "", "b", {}},
    {"EngageFWDBaseEnable", "", "b", {}},
    {"ExtendFWDBaseEnable", "", "b", {}},
    {"ExtendFWDBaseToLimit", "", "i", {}},
    {"FWDBaseAtExtendLimit", "", "b", {}},
    {"FWDBaseAtRetractLimit", "", "b", {}},
    {"FWDBaseLiftEnable", "", "b", {}},
    {"FWDBaseLiftStatus", "", "b", {}},
    {"FWDBaseMoving", "", "b", {}},
    {"FWDWheelBase", "", "d", {}},
    {"LeftRestraintCentered", "", "b", {}},
    {"LeftRestraintIn", "", "b", {}},
    {"LeftRestraintMoving", "", "b", {}},
    // Load cell and weight scale calibration.
    {"SpanAnalogInput", "i", "i", {"WhichInput"}},
    {"LowerLifts", "bb", "i", {"TWDLift", "FWDLift"}},
    {"RaiseLifts", "bb", "i", {"TWDLift", "FWDLift"}},
    {"RetractFWDBaseEnable", "", "b", {}},
    {"RetractFWDBaseToLimit", "", "i", {}},
    {"RetraintsEdged", "", "b", {}},
    {"RightRestraintCentered", "", "b", {}},
    {"RightRestraintIn", "", "b", {}},
    {"RightRestraintMoving", "", "b", {}},
    {"SetFWDBaseDistance", "db", "i", {"NewWheelbaseOrOffset", "MoveRelative"}},
    {"SetFWDBaseState", "b", "i", {"BeInFWDMode"}},
    {"StopFWDBase", "", "i", {}},
    {"StopRestraints", "", "i", {}},
    // Test control and warm-up.
    {"CurTest", "", "i", {}},
    {"LastTestCompletionStatus", "", "i", {}},
    {"StartTest", "i", "i", {"TestIndex"}},
    {"StopTest", "", "i", {}},
    {"GetWarmupTestParameters", "", "i", {}},
    {"SetWarmupTestParameters", "d", "i", {"NewWarmupTimeSeconds"}},
    {"WarmupMotorEnable", "", "b", {}},
    {"WarmupTestTimeSeconds", "", "d", {}},
    // Constant-target and ASM modes.
    {"ASM2525GTRLHP", "", "d", {}},
    {"ASM2525TRLHP", "", "d", {}},
    {"ASM5015GTRLHP", "", "d", {}},
    {"ASM5015TRLHP", "", "d", {}},
    {"ASMTestMode", "", "y", {}},
    {"ConstantTargetTestManualRampRate", "", "d", {}},
    {"ConstantTargetTestManualTarget", "", "d", {}},
    {"ConstantTargetTestMode", "", "i", {}},
    {"ConstantTargetTestPowerRampRate", "", "d", {}},
    {"ConstantTargetTestPowerTarget", "", "d", {}},
    {"ConstantTargetTestSpeedRampRate", "", "d", {}},
    {"ConstantTargetTestSpeedTarget", "", "d", {}},
    {"ConstantTargetTestTorqueRampRate", "", "d", {}},
    {"ConstantTargetTestTorqueTarget", "", "d", {}},
    {"GetASMTestParameters", "", "i", {}},
    {"GetConstantLoadTestParameters", "", "i", {}},
    {"GetConstantPowerTestParameters", "", "i", {}},
    {"GetConstantSpeedTestParameters", "", "i", {}},
    {"GetManualLoadTestParameters", "", "i", {}},
    {"SetASMTestParameters", "idddd", "i",
     {"ASMTestMode", "ASM5015TRLHP", "ASM5015GTRLHP", "ASM2525TRLHP", "ASM2525GTRLHP"}},
    {"SetConstantLoadTestParameters", "dd", "i", {"NewTargetFtLbs", "NewRamprateFtLbsPerSecond"}},
    {"SetConstantPowerTestParameters", "dd", "i", {"NewTargetHP", "NewRampRateHPPerSecond"}},
    {"SetConstantSpeedTestParameters", "dd", "i", {"NewTargetMPH", "NewRampRateMPHPerSecond"}},
    {"SetConstantTargetTestingMode", "i", "i", {"NewTestingMode"}},
    {"SetManualLoadTestParameters", "dd", "i", {"NewTargetPercent", "NewRampRatePercentPerSecond"}},
    // Vehicle simulation mode.
    {"AvgISEPercent", "", "d", {}},
    {"GetVehSimTestHPIntWinErrors", "y", "i", {"WhichWindow"}},
    {"GetVehSimTestHPIntWinParameters", "y", "i", {"WhichWindow"}},
    {"GetVehSimTestParameters", "", "i", {}},
    {"ResetVehSimTestHPIntWinErrors", "y", "i", {"WhichWindow"}},
    {"ResetVehSimTestISE", "", "i", {}},
    {"SetVehSimTestHPIntWinParameters", "yddb", "i",
     {"WhichWindow", "WindowStartTime", "WindowEndTime", "OnlyIntegrateInWindow"}},
    {"SetVehSimTestParameters", "bbddddddddddd", "n",
     {"VehSimTestInertiaSimEnabled", "VehSimTestAugBrakingEnabled", "VehSimTestAugBrakingForceLimit",
      "VehSimtestAugBrakingForceMultiplier", "VehSimTestVehicleWeight", "VehSimTestTRLHPAt50", "VehSimTestTRLHPAPF",
      "VehSimTestTRLHPBPF", "VehSimTestTRLHPCPF", "VehSimTestGTRLHPAt50", "VehSimTestGTRLHPAPF",
      "VehSimTestGTRLHPBPF", "VehSimTestGTRLHPCPF"}},
    {"VehSimTestAugBreakingActive", "", "b", {}},
    {"VehSimTestAugBreakingEnabled", "", "b", {}},
    {"VehSimTestAugBreakingForceLimit", "", "d", {}},
    {"VehSimTestAugBreakingForceMultiplier", "", "d", {}},
    {"VehSimTestGTRLHPAPF", "", "d", {}},
    {"VehSimTestGTRLHPAt50", "", "d", {}},
    {"VehSimTestGTRLHPBPF", "", "d", {}},
    {"VehSimTestGTRLHPCPF", "", "d", {}},
    {"VehSimTestHPIntWinActualHPSum", "n", "d", {"WhichWin"}},
    {"VehSimTestHPIntWinAvgHPEHP", "n", "d", {"WhichWin"}},
    {"VehSimTestHPIntWinAvgHPEPercent", "n", "d", {"WhichWin"}},
    {"VehSimTestHPIntWinInstHPEHP", "n", "d", {"WhichWin"}},
    {"VehSimTestHPIntWinInstHPEPercent", "n", "d", {"WhichWin"}},
    {"VehSimTestHPIntWinNumSamples", "n", "d", {"WhichWin"}},
    {"VehSimTestHPIntWinTargetHPSum", "n", "d", {"WhichWin"}},
    {"VehSimTestInertiaSimEnabled", "", "b", {}},
    {"VehSimTestOnlyIntegrateInWindow", "n", "b", {"WhichWin"}},
    {"VehSimTestTRLHPAPF", "", "d", {}},
    {"VehSimTestTRLHPAt50", "", "d", {}},
    {"VehSimTestTRLHPBPF", "", "d", {}},
    {"VehSimTestTRLHPCPF", "", "d", {}},
    {"VehSimTestVehicleWeight", "", "d", {}},
    {"VehSimTestWindowEndTime", "n", "d", {"WhichWin"}},
    {"VehSimTestWindowStartTime", "n", "d", {"WhichWin"}},
    // Parasitic losses and their save into the controller.
    {"SetParasiticsTestParameters", "dd", "i", {"NewTopSpeedMPH", "NewBottomSpeedMPH"}},
    {"GetParasiticsTestParameters", "", "i", {}},
    {"GetParasiticsCurves", "", "i", {}},
    {"ParasiticsTestTopSpeedMPH", "", "d", {}},
    {"ParasiticsTestBottomSpeedMPH", "", "d", {}},
    {"ResetParasitics", "b", "i", {"ResetFWDData"}},
    {"GetParasiticsAtSpeed", "d", "idddd", {"TheSpeed"}},
    {"TWDTorqueVsMPHCurveA", "", "d", {}},
    {"TWDTorqueVsMPHCurveB", "", "d", {}},
    {"TWDTorqueVsMPHCurveC", "", "d", {}},
    {"TWDRawTorqueVsMPHCurveA", "", "d", {}},
    {"TWDRawTorqueVsMPHCurveB", "", "d", {}},
    {"TWDRawTorqueVsMPHCurveC", "", "d", {}},
    {"FWDTorqueVsMPHCurveA", "", "d", {}},
    {"FWDTorqueVsMPHCurveB", "", "d", {}},
    {"FWDTorqueVsMPHCurveC", "", "d", {}},
    {"FWDRawTorqueVsMPHCurveA", "", "d", {}},
    {"FWDRawTorqueVsMPHCurveB", "", "d", {}},
    {"FWDRawTorqueVsMPHCurveC", "", "d", {}},
    {"SaveCalibrationToFLASH", "", "i", {}},
    // Coastdown.
    {"SetCoastdownTestParameters", "dddddd", "i",
     {"NewHiWinHiSpeed", "NewHiWinLoSpeed", "NewHiWinLoadHP", "NewLoWinHiSpeed", "NewLoWinLoSpeed", "NewLoWinLoadHP"}},
    {"GetCoastdownTestParameters", "", "i", {}},
    {"GetLastCoastdownTestResults", "", "i", {}},
    {"CDTestHiWinTopSpeed", "", "d", {}},
    {"CDTestHiWinBottomSpeed", "", "d", {}},
    {"CDTestHiWinTargetLoadHP", "", "d", {}},
    {"CDTestLoWinTopSpeed", "", "d", {}},
    {"CDTestLoWinBottomSpeed", "", "d", {}},
    {"CDTestLoWinTargetLoadHP", "", "d", {}},
    {"CDTestTopWindowRun", "", "b", {}},
    {"CDTestTopWindowCalcTime", "", "d", {}},
    {"CDTestTopWindowActualTime", "", "d", {}},
    {"CDTestTopWindowActualTopSpeed", "", "d", {}},
    {"CDTestTopWindowActualBottomSpeed", "", "d", {}},
    {"CDTestTopWindowActualHP", "", "d", {}},
    {"CDTestBottomWindowRun", "", "b", {}},
    {"CDTestBottomWindowCalcTime", "", "d", {}},
    {"CDTestBottomWindowActualTime", "", "d", {}},
    {"CDTestBottomWindowActualTopSpeed", "", "d", {}},
    {"CDTestBottomWindowActualBottomSpeed", "", "d", {}},
    {"CDTestBottomWindowActualHP", "", "d", {}},
};

TEST(MemberTable, TheTypeLibraryListsEachMemberOnceWithItsSignature) {
  std::vector<std::string> properties;
  const std::map<std::string, Shown> shown = MethodsOfMahaInterface(TypeLibraryXml(MahaMemberTable()), properties);
  std::map<std::string, const Expected*> expected;
  for (const Expected& e : kTypeLibrary) expected[e.name] = &e;
  for (const auto& [name, method] : shown) {
    EXPECT_EQ(method.count, 1) << name;
    auto e = expected.find(name);
    if (e == expected.end()) {
      ADD_FAILURE() << name << " is not a member of the type library";
      continue;
    }
    EXPECT_EQ(method.in, e->second->in) << name;
    EXPECT_EQ(method.out, e->second->out) << name;
    EXPECT_EQ(method.inNames, e->second->inNames) << name;
  }
  for (const Expected& e : kTypeLibrary) EXPECT_EQ(shown.count(e.name), 1u) << e.name << " is missing";
  EXPECT_EQ(properties, std::vector<std::string>{"AutoUpdateEnabled:b:readwrite"});
}

// The public members declared in the class's header, read from its text.
std::set<std::string> HeaderMembers() {
  const std::string header = std::filesystem::path(__FILE__).parent_path().parent_path() / "cls_maha_interface.h";
  std::ifstream in(header);
  EXPECT_TRUE(in.good()) << header;
  const std::regex member(R"(^\s+(?:const\s+)?[\w:<>]+[&*]?\s+([A-Z]\w*)\()");
  std::set<std::string> names;
  bool inPublic = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" public:") != std::string::npos) inPublic = true;
    if (line.find(" private:") != std::string::npos) inPublic = false;
    std::smatch m;
    if (inPublic && std::regex_search(line, m, member)) names.insert(m[1]);
  }
  return names;
}

TEST(MemberTable, HoldsExactlyThePublicMembersOfTheClass) {
  std::set<std::string> table;
  for (const Member& m : MahaMemberTable()) EXPECT_TRUE(table.insert(m.name).second) << m.name << " twice";
  EXPECT_EQ(table, HeaderMembers());
}

TEST(MemberTable, MembersThatTalkToTheDeviceAreTheOnesThatWait) {
  std::vector<std::string> waiting;
  for (const Member& m : MahaMemberTable()) {
    if (m.wait == Wait::CanWait) waiting.push_back(m.name);
  }
  EXPECT_EQ(waiting, (std::vector<std::string>{"Connect",
                                               "DisConnect",
                                               "GetSlaveVersion",
                                               "Update",
                                               "ResetTestDistance",
                                               "GetSystemParameter",
                                               "SetSystemParameter",
                                               "SpanAnalogInput",
                                               "LowerLifts",
                                               "RaiseLifts",
                                               "StopTest",
                                               "GetASMTestParameters",
                                               "GetConstantLoadTestParameters",
                                               "GetConstantPowerTestParameters",
                                               "GetConstantSpeedTestParameters",
                                               "SetASMTestParameters",
                                               "SetConstantLoadTestParameters",
                                               "SetConstantPowerTestParameters",
                                               "SetConstantSpeedTestParameters",
                                               "AvgISEPercent",
                                               "GetVehSimTestParameters",
                                               "SetVehSimTestParameters",
                                               "SaveCalibrationToFLASH"}));
}

class TableDispatch : public object_test::ObjectTest {
 protected:
  const Member& Find(const std::string& name) {
    for (const Member& m : members) {
      if (m.name == name) return m;
    }
    throw std::runtime_error("no member " + name);
  }
  QVariantList Run(const std::string& name, const QVariantList& args) {
    Prepared p = Find(name).prepare(args);
    EXPECT_TRUE(p.call) << p.error;
    return p.call ? p.call(dyne) : QVariantList{};
  }
  std::vector<Member> members = MahaMemberTable();
};

TEST_F(TableDispatch, ArgumentsAndResultsCrossWithTheirAutomationTypes) {
  EXPECT_TRUE(Run("Init", {true, QVariant::fromValue<short>(-3), 19200, QString("E")}).isEmpty());
  EXPECT_EQ(dyne.fields().SerialPort, -3);
  EXPECT_EQ(dyne.fields().BaudRate, 19200);
  EXPECT_EQ(dyne.fields().CommSettings, "19200,E,8,1");
  EXPECT_TRUE(dyne.fields().Active);

  const QVariantList port = Run("SerialPort", {});
  ASSERT_EQ(port.size(), 1);
  EXPECT_EQ(port.at(0).metaType(), QMetaType::fromType<short>());
  EXPECT_EQ(port.at(0).value<short>(), -3);
  EXPECT_EQ(Run("ErrorConstantToString", {203}), QVariantList{QString("Unknown Error. [203]")});
  EXPECT_EQ(Run("Connect", {}), QVariantList{false}) << "nothing answers on the virtual line";
  EXPECT_EQ(Run("TimeSinceLastUpdate", {}).at(0).metaType(), QMetaType::fromType<double>());
}

TEST_F(TableDispatch, ThePropertyLetSetsWhatTheGetReturns) {
  const Member& m = Find("AutoUpdateEnabled");
  ASSERT_TRUE(m.prepareLet);
  EXPECT_EQ(m.letArgName, "bState");
  m.prepareLet(true).call(dyne);
  EXPECT_TRUE(dyne.AutoUpdateEnabled());
  EXPECT_EQ(Run("AutoUpdateEnabled", {}), QVariantList{true});
  m.prepareLet(false).call(dyne);
  EXPECT_EQ(Run("AutoUpdateEnabled", {}), QVariantList{false});
}

TEST(WireTypes, ASingleTravelsExactlyAndOnlyFiniteSinglesAreTakenIn) {
  EXPECT_EQ(WireType<float>::To(0.1f).toDouble(), static_cast<double>(0.1f));
  EXPECT_EQ(WireType<float>::From(QVariant(static_cast<double>(0.1f))), 0.1f);
  EXPECT_EQ(WireType<float>::From(QVariant(-3.4e38)), -3.4e38f);
  for (double bad : {1e39, -1e39, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(WireType<float>::From(QVariant(bad)).has_value()) << bad;
  }
}

}  // namespace
}  // namespace quorlex::dbus
