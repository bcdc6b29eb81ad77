// The vehicle-simulation members against a scripted controller.
#include <cmath>
#include <functional>
#include <limits>

#include "server/dbus/member_table.h"
#include "server/mode_members_test_support.h"

namespace quorlex {
namespace {

using object_test::ModeMembersTest;
using Commands = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Both are needed because the setter must refuse NaN and infinity alike, and an ordinary range
// comparison treats the two differently.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Supplies one worked road load and the exact commands it must produce, so that tests can set a
// known state first and then check that a later failure leaves it untouched.
class VehicleSimulationTest : public ModeMembersTest {
 protected:
  // Weight 3000 lb; total road load 10 hp at 50 mph in the shares 0.35, 0.1, 0.55;
  // GTRL 8 hp in 0.76, 0.04, 0.2.
  std::int16_t SetExample(bool augBraking = false) {
    // The leading true, 5.0 and 2.0 are the arguments the setter ignores; being nonzero, they
    // would show up if they were ever sent or stored.
    return dyne.SetVehSimTestParameters(true, augBraking, 5.0f, 2.0f, 3000.0f, 10.0f, 0.35f, 0.1f, 0.55f, 8.0f, 0.76f,
                                        0.04f, 0.2f);
  }
  // Weight first, then the TRL coefficients A, B, C under the descending numbers 205, 204, 203,
  // then the GTRL ones under the ascending 212, 213, 214. Each is a product, for example 10 x 0.35
  // = 3.50 and 8 x 0.76 = 6.08.
  const Commands kExampleWrites{"F202=3000 lb", "F205=3.50 Hp", "F204=1.00 Hp", "F203=5.50 Hp",
                                "F212=6.08 Hp", "F213=0.32 Hp", "F214=1.60 Hp"};
};

TEST_F(VehicleSimulationTest, TheRoadLoadGoesOutAsSevenWritesInOrder) {
  EXPECT_EQ(SetExample(true), 0);
  EXPECT_EQ(MemberCommands(), kExampleWrites);
  EXPECT_TRUE(dyne.VehSimTestAugBreakingEnabled());
  EXPECT_EQ(dyne.VehSimTestVehicleWeight(), 3000.0f);
  EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f);
  // The accessor returns the share that was passed in, although 3.50 was what went to the device.
  EXPECT_EQ(dyne.VehSimTestTRLHPAPF(), 0.35f);
  EXPECT_EQ(dyne.VehSimTestTRLHPBPF(), 0.1f);
  EXPECT_EQ(dyne.VehSimTestTRLHPCPF(), 0.55f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPAt50(), 8.0f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPAPF(), 0.76f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPBPF(), 0.04f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPCPF(), 0.2f);
  EXPECT_FALSE(dyne.VehSimTestInertiaSimEnabled()) << "taken, neither sent nor kept";
  EXPECT_EQ(dyne.VehSimTestAugBreakingForceLimit(), 0.0f);
  EXPECT_EQ(dyne.VehSimTestAugBreakingForceMultiplier(), 0.0f);

  EXPECT_TRUE(Logged("clsMahaInterface: SetVehSimTestParameters..."));
  // The success trace is one entry of ten lines. Each coefficient line shows the share and then
  // the product, so 0.35 stands beside 3.50.
  EXPECT_EQ(EntryAt("clsMahaInterface: SetVehSimTestParameters", 10),
            (Lines{"clsMahaInterface: SetVehSimTestParameters", "                  Vehicle Weight: 3000.0",
                   "                  TRLHP  @ 50   : 10.00", "                  GTRLHP @ 50   : 8.00",
                   "                  TRLHP  Coef A : 0.35, 3.50", "                  TRLHP  Coef B : 0.10, 1.00",
                   "                  TRLHP  Coef C : 0.55, 5.50", "                  GTRLHP Coef A : 0.76, 6.08",
                   "                  GTRLHP Coef B : 0.04, 0.32", "                  GTRLHP Coef C : 0.20, 1.60"}));
}

TEST_F(VehicleSimulationTest, ProductsGoOutInTheirWriteFormatANegativeOneWithTheOffset) {
  EXPECT_EQ(dyne.SetVehSimTestParameters(false, false, 0, 0, 2500.4f, 3.0f, 0.1f, -0.5f, 1.4f, 2.0f, 0.5f, 0.25f,
                                         0.2525f),
            0);
  // The weight loses its fraction, 2500.4 becoming 2500, and 2.0 x 0.2525 = 0.505 goes out as
  // 0.51. The negative product 3.0 x -0.5 = -1.50 goes out as 877.35, which is 878.85 higher.
  EXPECT_EQ(MemberCommands(), (Commands{"F202=2500 lb", "F205=0.30 Hp", "F204=877.35 Hp", "F203=4.20 Hp",
                                        "F212=1.00 Hp", "F213=0.50 Hp", "F214=0.51 Hp"}));
}

TEST_F(VehicleSimulationTest, AFailedWriteStopsTheSequenceAndKeepsTheStoredValues) {
  ASSERT_EQ(SetExample(), 0);
  // Lets each of the seven writes fail in turn. The second set differs from the stored one in
  // every value, zeros for the numbers and true for the flag, so a partial store would be noticed.
  for (std::size_t failing = 0; failing < kExampleWrites.size(); ++failing) {
    device.Clear();
    device.nakReplies = 3;
    // Takes the variable number from the example, 205 from "F205=3.50 Hp", and pairs it with the
    // zero product this call sends, giving "F205=0.00 Hp".
    device.nakOnly = "F" + kExampleWrites[failing].substr(1, 3) + "=0.00 Hp";
    // The weight is written in whole pounds, so the horsepower form built above would never match
    // it.
    if (failing == 0) device.nakOnly = "F202=0 lb";
    EXPECT_EQ(dyne.SetVehSimTestParameters(false, true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), gQEDRAErrCommError)
        << failing;
    const Commands sent = MemberCommands();
    // With failing at 0 only the three tries of the weight go out; at 6 there are six accepted
    // writes and three tries, nine in all. Nothing follows the failing write.
    ASSERT_EQ(sent.size(), failing + 3) << "the earlier writes once, the failing one three times";
    EXPECT_EQ(sent.back(), device.nakOnly);
    EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f) << failing;
    // The refused call asked for true, so false here proves that the flag of the first set
    // survived.
    EXPECT_FALSE(dyne.VehSimTestAugBreakingEnabled()) << failing;
  }
  EXPECT_TRUE(Logged("clsMahaInterface: SetVehSimTestParameters - DI: Comm Error"));
}

TEST_F(VehicleSimulationTest, ValuesThatAreNoNumbersOrWhoseProductsOverflowAreRefused) {
  ASSERT_EQ(SetExample(), 0);
  device.Clear();
  struct Case {
    float weight, trl50, trlA, gtrl50, gtrlC;
    bool overflow;
  } cases[] = {
      {kNaN, 10, 0.35f, 8, 0.2f, false},  {3000, kInf, 0.35f, 8, 0.2f, false}, {3000, 10, kNaN, 8, 0.2f, false},
      {3000, 10, 0.35f, -kInf, 0.2f, false}, {3000, 10, 0.35f, 8, kNaN, false}, {3000, 3e38f, 10.0f, 8, 0.2f, true},
      {3000, 10, 0.35f, -2e20f, 2e20f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dyne.SetVehSimTestParameters(false, true, 0, 0, c.weight, c.trl50, c.trlA, 0.1f, 0.55f, c.gtrl50, 0.76f,
                                           0.04f, c.gtrlC),
              gQEDRAErrInvalidParameter);
  }
  EXPECT_TRUE(MemberCommands().empty());
  EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f);
  EXPECT_FALSE(dyne.VehSimTestAugBreakingEnabled());
  // Only the two overflowing products are logged, with code 6; the values that are not finite are
  // refused without an entry.
  EXPECT_EQ(CountLogged("clsMahaInterface: SetVehSimTestParameters-ERROR-Code:6"), 2);
}

TEST_F(VehicleSimulationTest, TheGetterReadsTheCoefficientsBackWithTheFixedAShares) {
  device.variables[202] = "3000 lb";
  device.variables[205] = "3.50 Hp";
  device.variables[204] = "1.00 Hp";
  device.variables[203] = "5.50 Hp";
  device.variables[212] = "6.08 Hp";
  device.variables[213] = "0.32 Hp";
  device.variables[214] = "1.60 Hp";
  EXPECT_EQ(dyne.GetVehSimTestParameters(), 0);
  // The reads use the same variable order as the writes.
  EXPECT_EQ(MemberCommands(), (Commands{"E202", "E205", "E204", "E203", "E212", "E213", "E214"}));
  EXPECT_EQ(dyne.VehSimTestVehicleWeight(), 3000.0f);
  // The device reports no at-50 value, so it is worked out from the A coefficient: 3.50 / 0.35 =
  // 10, and 6.08 / 0.76 = 8 for the GTRL value.
  EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPAt50(), 8.0f);
  EXPECT_EQ(dyne.VehSimTestTRLHPAPF(), 3.5f) << "the fractions hold the coefficients themselves";
  EXPECT_EQ(dyne.VehSimTestTRLHPBPF(), 1.0f);
  EXPECT_EQ(dyne.VehSimTestTRLHPCPF(), 5.5f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPAPF(), 6.08f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPBPF(), 0.32f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPCPF(), 1.6f);
  EXPECT_TRUE(Logged("clsMahaInterface: GetVehSimTestParameters..."));

  // This would turn the at-50 value into 20 if it were taken. E205 is read successfully before
  // E212 fails, so the checks below show that earlier reads of a broken run do not reach the
  // stored parameters.
  device.variables[205] = "7.00 Hp";
  device.Clear();
  device.nakReplies = 3;
  device.nakOnly = "E212";
  EXPECT_EQ(dyne.GetVehSimTestParameters(), gQEDRAErrCommError);
  EXPECT_EQ(MemberCommands(), (Commands{"E202", "E205", "E204", "E203", "E212", "E212", "E212"}));
  EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f) << "a failed read changes nothing";
  EXPECT_EQ(dyne.VehSimTestTRLHPAPF(), 3.5f);
}

TEST_F(VehicleSimulationTest, ACoefficientWhoseAt50ValueIsNoSingleIsKeptOut) {
  ASSERT_EQ(SetExample(), 0);
  // 3e38 still fits a Single, but divided by the 0.35 share it gives about 8.6e38, which does not.
  // The failure therefore arises in the derived value and not in the read.
  device.variables[205] = "3e38 Hp";
  EXPECT_EQ(dyne.GetVehSimTestParameters(), gQEDRAErrInvalidValue);
  EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f);
  // The share from the set is still there; a read-back that had been taken would have put a
  // coefficient in its place.
  EXPECT_EQ(dyne.VehSimTestTRLHPAPF(), 0.35f);
  EXPECT_EQ(dyne.VehSimTestVehicleWeight(), 3000.0f) << "nothing of the read-back is taken";
  EXPECT_TRUE(Logged("clsMahaInterface: GetVehSimTestParameters-ERROR-Code:6"));
}

TEST_F(VehicleSimulationTest, TheBusCarriesTheMembersWithTheirAutomationTypes) {
  const std::vector<dbus::Member> table = dbus::MahaMemberTable();
  // Calls a member the way the bus does: find it by name, let prepare convert and check the
  // arguments, then invoke the result on dyne. An unknown name or refused arguments fail the test
  // and give an empty list, so the size is asserted before an element is used.
  auto run = [&](const std::string& name, const QVariantList& args) {
    for (const dbus::Member& m : table) {
      if (m.name != name) continue;
      dbus::Prepared p = m.prepare(args);
      EXPECT_TRUE(p.call) << p.error;
      return p.call ? p.call(dyne) : QVariantList{};
    }
    ADD_FAILURE() << "no member " << name;
    return QVariantList{};
  };
  const QVariantList set = run("SetVehSimTestParameters", {true, true, 5.0, 2.0, 3000.0, 10.0, 0.35, 0.1, 0.55, 8.0,
                                                           0.76, 0.04, 0.2});
  ASSERT_EQ(set.size(), 1);
  // The value alone would not reveal a wrong width, since an int 0 also converts to short 0; the
  // metatype pins the 16-bit result.
  EXPECT_EQ(set.at(0).metaType(), QMetaType::fromType<short>());
  EXPECT_EQ(set.at(0).value<short>(), 0);
  EXPECT_EQ(MemberCommands(), kExampleWrites);
  // The float is widened, not rounded again: 0.76f as a double is about 0.75999999, so comparing
  // with the literal 0.76 would fail.
  EXPECT_EQ(run("VehSimTestGTRLHPAPF", {}), QVariantList{static_cast<double>(0.76f)});
  EXPECT_EQ(run("VehSimTestAugBreakingEnabled", {}), QVariantList{true});

  const QVariantList asmSet = run("SetASMTestParameters", {1, 10.0, 2.0, 12.0, 3.0});
  EXPECT_EQ(asmSet, QVariantList{0});
  const QVariantList mode = run("ASMTestMode", {});
  ASSERT_EQ(mode.size(), 1);
  // The mode must travel as a single byte, so its type is checked apart from its value.
  EXPECT_EQ(mode.at(0).metaType(), QMetaType::fromType<uchar>());
  EXPECT_EQ(mode.at(0).value<uchar>(), 1);
  EXPECT_EQ(run("SetConstantTargetTestingMode", {2}), QVariantList{0});
  EXPECT_EQ(run("ConstantTargetTestMode", {}), QVariantList{2});
  EXPECT_EQ(run("SetConstantLoadTestParameters", {1000.5, 0.0}), QVariantList{2});

  for (const dbus::Member& m : table) {
    if (m.name == "SetConstantSpeedTestParameters") {
      // Uses prepare directly because the run helper would count a refusal as a test failure.
      EXPECT_FALSE(m.prepare({std::nan(""), 0.0}).call) << "a NaN is refused before the member runs";
    }
  }
}

TEST_F(VehicleSimulationTest, AvgISEPercentReadsTheControllersFigure) {
  device.variables[218] = "12 %";
  // Clearing the device leaves its variables in place, so E218 still answers 12 afterwards.
  device.Clear();
  EXPECT_EQ(dyne.AvgISEPercent(), 12.0f);
  EXPECT_EQ(MemberCommands(), Commands{"E218"});
  EXPECT_TRUE(Logged("clsMahaInterface: AvgISEPercent..."));

  device.variables[218] = "30 %";
  device.nakReplies = 3;
  device.nakOnly = "E218";
  // The controller now holds 30, so 12 can only come from the store.
  EXPECT_EQ(dyne.AvgISEPercent(), 12.0f) << "a failed read leaves the last figure";

  dyne.DisConnect();
  device.Clear();
  // Differs from the failed read above: without a link the remembered 12 is not returned, and no
  // command goes out.
  EXPECT_EQ(dyne.AvgISEPercent(), 0.0f);
  EXPECT_TRUE(MemberCommands().empty());
}

TEST_F(VehicleSimulationTest, WithoutALinkTheDeviceMembersAnswer200) {
  dyne.DisConnect();
  device.Clear();
  // Counted after the disconnect, so that lines written by DisConnect itself do not disturb the
  // comparison at the end.
  const std::size_t lines = LogLines().size();
  EXPECT_EQ(SetExample(), gQEDRAErrNoLinkToDevice);
  // The NaN would be an invalid parameter on a live link; the link error shows that the connection
  // is checked first.
  EXPECT_EQ(dyne.SetVehSimTestParameters(false, true, 0, 0, kNaN, 0, 0, 0, 0, 0, 0, 0, 0), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.GetVehSimTestParameters(), gQEDRAErrNoLinkToDevice);
  EXPECT_TRUE(MemberCommands().empty());
  EXPECT_EQ(dyne.VehSimTestVehicleWeight(), 0.0f);
  // The link check comes before the opening trace, so these refused calls add nothing to the log.
  EXPECT_EQ(LogLines().size(), lines);
}

TEST_F(VehicleSimulationTest, PlaceholdersGiveTheirFixedResultsAndSayTheyAreNotImplemented) {
  ASSERT_EQ(SetExample(true), 0);
  device.Clear();
  // The results are held as double so that bool, float and integer members share one table; the 1
  // in some rows is the unknown command code.
  struct Case {
    const char* member;
    double result;
    std::function<double()> call;
  } cases[] = {
      {"VehSimTestAugBreakingActive", 0, [&] { return dyne.VehSimTestAugBreakingActive(); }},
      {"VehSimTestInertiaSimEnabled", 0, [&] { return dyne.VehSimTestInertiaSimEnabled(); }},
      {"VehSimTestAugBreakingForceLimit", 0, [&] { return dyne.VehSimTestAugBreakingForceLimit(); }},
      {"VehSimTestAugBreakingForceMultiplier", 0, [&] { return dyne.VehSimTestAugBreakingForceMultiplier(); }},
      {"VehSimTestHPIntWinActualHPSum", 0, [&] { return dyne.VehSimTestHPIntWinActualHPSum(1); }},
      {"VehSimTestHPIntWinAvgHPEHP", 0, [&] { return dyne.VehSimTestHPIntWinAvgHPEHP(2); }},
      {"VehSimTestHPIntWinAvgHPEPercent", 0, [&] { return dyne.VehSimTestHPIntWinAvgHPEPercent(-1); }},
      {"VehSimTestHPIntWinInstHPEHP", 0, [&] { return dyne.VehSimTestHPIntWinInstHPEHP(0); }},
      {"VehSimTestHPIntWinInstHPEPercent", 0, [&] { return dyne.VehSimTestHPIntWinInstHPEPercent(1); }},
      {"VehSimTestHPIntWinNumSamples", 0, [&] { return dyne.VehSimTestHPIntWinNumSamples(1); }},
      {"VehSimTestHPIntWinTargetHPSum", 0, [&] { return dyne.VehSimTestHPIntWinTargetHPSum(1); }},
      {"VehSimTestWindowEndTime", 0, [&] { return dyne.VehSimTestWindowEndTime(1); }},
      {"VehSimTestWindowStartTime", 0, [&] { return dyne.VehSimTestWindowStartTime(1); }},
      {"VehSimTestOnlyIntegrateInWindow", 0, [&] { return dyne.VehSimTestOnlyIntegrateInWindow(1); }},
      {"GetVehSimTestHPIntWinErrors", 1, [&] { return dyne.GetVehSimTestHPIntWinErrors(1); }},
      {"GetVehSimTestHPIntWinParameters", 1, [&] { return dyne.GetVehSimTestHPIntWinParameters(255); }},
      {"SetVehSimTestHPIntWinParameters", 1, [&] { return dyne.SetVehSimTestHPIntWinParameters(1, 2, 3, true); }},
      {"ResetVehSimTestHPIntWinErrors", 0, [&] { return dyne.ResetVehSimTestHPIntWinErrors(1); }},
      {"ResetVehSimTestISE", 0, [&] { return dyne.ResetVehSimTestISE(); }},
  };
  // The second pass runs without a link and expects the same results, because the placeholders do
  // not look at the connection.
  for (bool connected : {true, false}) {
    if (!connected) dyne.DisConnect();
    device.Clear();
    for (const Case& c : cases) {
      // The log keeps growing over both passes, so each call is measured against the count just
      // before it and must add exactly one line.
      const int before = CountLogged(std::string("clsMahaInterface: ") + c.member + "(Not Implemented)");
      EXPECT_EQ(c.call(), c.result) << c.member;
      EXPECT_EQ(CountLogged(std::string("clsMahaInterface: ") + c.member + "(Not Implemented)"), before + 1)
          << c.member;
    }
    EXPECT_TRUE(MemberCommands().empty());
  }
  // Read after the disconnect, so this also shows that dropping the link does not clear the stored
  // parameters.
  EXPECT_TRUE(dyne.VehSimTestAugBreakingEnabled()) << "the placeholders leave the stored values alone";
  EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f);
}

}  // namespace
}  // namespace quorlex
