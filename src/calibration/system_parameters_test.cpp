/*
 * Drives the system parameter calls through the automation object against a simulated controller
 * and checks the result code, the frames sent, the trace lines and the stored values together.
 * Most cases connect first and clear the frame log, so that Sent() holds just the traffic of the
 * call under test. The controller keeps the weight in whole kg while callers use lb, so the
 * expected figures carry that rounding.
 */
#include <cmath>

#include "calibration/setup_test_support.h"

namespace quorlex {
namespace {

using Frames = std::vector<std::string>;

class SystemParameterTest : public setup_test::SimulatedDynoTest {
 protected:
  int Traces(const std::string& member) { return CountLogged("clsMahaInterface: " + member); }
};

// The table probes both sides of each boundary: 0 and 1, 2 and 3, 18 and 19, and 255 as the
// largest value the byte argument can hold.
TEST_F(SystemParameterTest, GetSystemParameterReadsTheTwoDeviceParametersAndAcceptsTheOthers) {
  ConnectQuietly();
  struct Case {
    int param;
    std::int32_t result;
    Frames sent;
    const char* trace;
  } cases[] = {
      {0, gQEDRAErrInvalidParameter, {}, nullptr},
      {1, gQEDRAErrNoError, {"E001"}, "GetSystemParameter-RollDiameter..."},
      {2, gQEDRAErrNoError, {"E006"}, "GetSystemParameter-EquivalentWeight..."},
      {3, gQEDRAErrNoError, {}, nullptr},
      {17, gQEDRAErrNoError, {}, nullptr},
      {18, gQEDRAErrNoError, {}, nullptr},
      {19, gQEDRAErrInvalidParameter, {}, nullptr},
      {255, gQEDRAErrInvalidParameter, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    tap.log.Clear();
    // The log is not cleared between cases, so the traces are counted as a difference.
    const int tracesBefore = Traces("GetSystemParameter");
    EXPECT_EQ(dyne.GetSystemParameter(static_cast<std::uint8_t>(c.param)), c.result);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Traces("GetSystemParameter") - tracesBefore, c.trace ? 1 : 0);
    if (c.trace) {
      EXPECT_TRUE(Logged(std::string("clsMahaInterface: ") + c.trace));
    }
  }
  EXPECT_EQ(Traces("GetSystemParameter - "), 0) << "no result line";
}

// The weight goes out in whole kg: 3000 lb is 1360.78 kg, sent as 1361. The other accepted numbers
// return no error with an empty frame list.
TEST_F(SystemParameterTest, SetSystemParameterWritesOnlyTheEquivalentWeight) {
  ConnectQuietly();
  // Taken before the table runs, so the comparison at the end covers every case.
  const float diameter = dyne.RollDiameter();
  struct Case {
    int param;
    float value;
    std::int32_t result;
    Frames sent;
  } cases[] = {
      {gQEDRASPIRollDiameter, 9.0f, gQEDRAErrNoError, {}},
      {gQEDRASPITWDEquivalentWeight, 3000.0f, gQEDRAErrNoError, {"F006=1361"}},
      {gQEDRASPIFWDEquivalentWeight, 3000.0f, gQEDRAErrNoError, {}},
      {gQEDRASPIPAUGearRatio, 2.5f, gQEDRAErrNoError, {}},
      {0, 1.0f, gQEDRAErrInvalidParameter, {}},
      {19, 1.0f, gQEDRAErrInvalidParameter, {}},
      {-1, 1.0f, gQEDRAErrInvalidParameter, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    tap.log.Clear();
    EXPECT_EQ(dyne.SetSystemParameter(static_cast<QEDRASysParamIndeces>(c.param), c.value), c.result);
    EXPECT_EQ(Sent(), c.sent);
  }
  EXPECT_EQ(dyne.RollDiameter(), diameter) << "the roll diameter cannot be set from the host";
  EXPECT_EQ(CountLogged("clsMahaInterface: SetSystemParameter-EquivalentWeight..."), 1);
}

// The limit applies to the rounded kg value. 72239 lb is 32767.06 kg and goes out as 32767, while
// 72240 lb is 32767.51 kg, rounds to 32768 and is refused. Negative weights travel as 16-bit two's
// complement: -1361 is sent as 65536 - 1361 = 64175.
TEST_F(SystemParameterTest, AWeightTheControllerCannotHoldIsRefusedBeforeAnythingIsSent) {
  ConnectQuietly();
  // The controller holds the weight in kg in 16 bits: 144470 lb would be 65531 kg, which
  // it keeps as -5 kg.
  struct Case {
    float value;
    std::int32_t result;
    Frames sent;
    double held;
  } cases[] = {
      {144470.0f, gQEDRAErrInvalidParameter, {}, 1000.0},
      {1e10f, gQEDRAErrInvalidParameter, {}, 1000.0},
      {72240.0f, gQEDRAErrInvalidParameter, {}, 1000.0},
      {72239.0f, gQEDRAErrNoError, {"F006=32767"}, 32767.0},
      {-3000.0f, gQEDRAErrNoError, {"F006=64175"}, -1361.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Reset for each case, so a refused write must leave exactly 1000 and cannot pass on a value
    // left by the case before.
    device.Machine().Variables()[6] = 1000.0;
    tap.log.Clear();
    EXPECT_EQ(dyne.SetSystemParameter(gQEDRASPITWDEquivalentWeight, c.value), c.result);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(device.Machine().Variables()[6], c.held);
  }
  EXPECT_TRUE(Logged("Write Variable refused: 006-BASEINERTIA value 144470 gives 65531 kg, beyond the controller's "
                     "16 bits (-32768 to 32767), nothing sent"));
}

// 2e38 kg is about 4.4e38 lb, above the largest Single of about 3.4e38. The second read shows that
// the failure does not stick: once the variable holds an ordinary value, the same call succeeds
// and updates the store.
TEST_F(SystemParameterTest, AReadWhoseValueDoesNotConvertGives202AndKeepsTheStoredValue) {
  ConnectQuietly();
  const float before = dyne.TWDEquivalentWeight();
  device.Machine().Variables()[6] = 2e38;  // kg: beyond a Single once in lb
  EXPECT_EQ(dyne.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrCommError);
  EXPECT_EQ(Sent(), Frames{"E006"}) << "the reply is taken once, not asked for again";
  EXPECT_EQ(dyne.TWDEquivalentWeight(), before);
  device.Machine().Variables()[6] = 1361.0;
  EXPECT_EQ(dyne.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
  EXPECT_NEAR(dyne.TWDEquivalentWeight(), 3000.5f, 0.1f);
}

// Also shows the rounding of a round trip: 3000 lb becomes 1361 kg, which reads back as 3000.5 lb.
TEST_F(SystemParameterTest, AWrittenWeightIsReportedOnlyOnceItIsReadBack) {
  ConnectQuietly();
  const float before = dyne.TWDEquivalentWeight();
  ASSERT_NEAR(before, 2204.62f, 0.01f) << "the controller's 1000 kg";
  ASSERT_EQ(dyne.SetSystemParameter(gQEDRASPITWDEquivalentWeight, 3000.0f), gQEDRAErrNoError);
  EXPECT_EQ(device.Machine().Variables()[6], 1361.0) << "kg in the controller";
  platform.RunFor(3000);
  EXPECT_EQ(dyne.TWDEquivalentWeight(), before) << "the update cycle does not read it";
  ASSERT_EQ(dyne.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
  EXPECT_NEAR(dyne.TWDEquivalentWeight(), 3000.5f, 0.1f) << "1361 kg";
}

// Parameter 19 would be invalid on a live link; here it gets the no-link error because the
// connection is tested first.
TEST_F(SystemParameterTest, NotConnectedBothAnswer200WithoutTrafficOrLog) {
  tap.log.Clear();
  EXPECT_EQ(dyne.GetSystemParameter(1), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.GetSystemParameter(19), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.SetSystemParameter(gQEDRASPITWDEquivalentWeight, 3000.0f), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.SetSystemParameter(gQEDRASPIRollDiameter, 9.0f), gQEDRAErrNoLinkToDevice);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(CountLogged("clsMahaInterface: GetSystemParameter"), 0);
  EXPECT_EQ(CountLogged("clsMahaInterface: SetSystemParameter"), 0);
}

TEST_F(SystemParameterTest, AReadTheControllerNeverAnswersGives202AndKeepsTheStoredValue) {
  ConnectQuietly();
  const float diameter = dyne.RollDiameter();
  // Three lost replies use up all three attempts; with fewer, a later attempt would be answered
  // and the call would succeed.
  FaultOn("E001", &sim::FaultSwitches::lose_reply, 3);
  EXPECT_EQ(dyne.GetSystemParameter(gQEDRASPIRollDiameter), gQEDRAErrCommError);
  EXPECT_EQ(Sent(), (Frames{"E001", "E001", "E001"}));
  EXPECT_EQ(dyne.RollDiameter(), diameter);
  // Cleared after the failed read, so a D frame found below can only come from a cycle that
  // resumed after the error.
  tap.log.Clear();
  platform.RunFor(1100);
  EXPECT_FALSE(tap.log.TimesOf("D").empty()) << "the update cycle runs again";
}

}  // namespace
}  // namespace quorlex
