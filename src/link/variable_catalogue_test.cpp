/*
 * Checks the catalogue lookups, the unit conversion in both directions, the text of a write and
 * the refusal of values the controller cannot hold. The fixture owns a slot table and a torque
 * constant; tests fill slots, run Convert and then inspect the slots or the returned failure.
 * Write tests call WriteValueText after Convert, as it needs device units and changes the slot.
 * Loops over case tables add the variable number or input to most checks, so a failing row can be
 * found.
 */
#include "link/variable_catalogue.h"
#include "link/write_refusal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace quorlex {
namespace {

// The torque constant belongs to the fixture so that a test can replace it, for instance with
// zero, before calling Convert.
class VariableCatalogueTest : public ::testing::Test {
 protected:
  VariableCatalogueTest() {
    // Needs to be a variable, since CalcTorqueHPConstant takes it by reference and may change it.
    // This diameter is in range and gives a K of about 133.67.
    float diameter = 8.555f;
    K = CalcTorqueHPConstant(diameter);
  }
  VariableSlot& Slot(int i) { return variables.VariableSlots[i]; }
  // Fills the side the conversion reads from: RawValue for a reply, Value for a write. The other
  // side and the unit texts keep what they had.
  void SetSlot(int i, std::uint8_t num, float value, bool fromDevice) {
    VariableSlot& s = Slot(i);
    s.VarNum = num;
    (fromDevice ? s.RawValue : s.Value) = value;
    s.Valid = true;
  }
  std::optional<RuntimeFailure> Convert(bool fromDevice) { return ScaleConvertData(variables, K, fromDevice); }

  VariableState variables;
  float K = 0.0f;
};

// The failure a conversion returned, as "place-Code:n-Desc:text".
std::string Described(const std::optional<RuntimeFailure>& failure) {
  // Lets a test compare success and failure alike as plain strings.
  if (!failure) return "none";
  return failure->Place + "-Code:" + std::to_string(failure->Number) + "-Desc:" + failure->Description;
}

// Covers both ends of the catalogue, the gaps at 7, 219 and 237, and numbers past the last entry
// up to the largest a byte can hold.
TEST(VariableCatalogue, NamesCarryTheZeroFilledNumber) {
  struct Case {
    std::uint8_t num;
    const char* name;
  } cases[] = {{0, "000-VERSION"},      {1, "001-ROLLDIAMETER"},   {7, "007-??"},
               {98, "098-15MPH_LOSSES"}, {99, "099-25MPH_LOSSES"}, {209, "209-SPEED"},
               {219, "219-??"},          {237, "237-??"},          {244, "244-MEASURING_DIRECTION"},
               {245, "245-??"},          {255, "255-??"}};
  for (const Case& c : cases) EXPECT_EQ(GetMahaVarName(c.num), c.name) << int(c.num);
}

TEST(VariableCatalogue, WriteFormatsAndDefaults) {
  struct Case {
    std::uint8_t num;
    const char* pattern;
    const char* suffix;
  } cases[] = {{1, "###0", ""},          {200, "##0.0", " mph"},    {201, "####0.0", " lbf"},
               {206, "##0", " %"},       {210, "#0.000", " m/s"},   {225, "###0.00000", " miles"},
               {227, "####0.00", " s"},  {238, "####0", " lb"},     {244, "###0", ""},
               {2, "###0", ""},          {219, "###0", ""},         {255, "###0", ""}};
  for (const Case& c : cases) {
    // Start from a value no variable has, so the check fails if an output is left unset. This
    // matters for the empty suffix, which a fresh string would match by accident.
    std::string pattern = "x";
    std::string suffix = "x";
    GetMahaVarFormat(c.num, pattern, suffix);
    EXPECT_EQ(pattern, c.pattern) << int(c.num);
    EXPECT_EQ(suffix, c.suffix) << int(c.num);
  }
}

// The limits 6.5 and 10.5 are kept, while values just outside them, and zero, fall back to 8.555.
TEST(VariableCatalogue, TorqueHPConstantFromTheRollDiameter) {
  struct Case {
    float diameter;
    float usedDiameter;
  } cases[] = {{8.555f, 8.555f}, {12.0f, 8.555f}, {6.49f, 8.555f}, {10.51f, 8.555f},
               {6.5f, 6.5f},     {10.5f, 10.5f},  {0.0f, 8.555f}};
  for (const Case& c : cases) {
    float d = c.diameter;
    const float k = CalcTorqueHPConstant(d);
    // The argument itself must change, not just the result.
    EXPECT_EQ(d, c.usedDiameter) << c.diameter;
    EXPECT_FLOAT_EQ(k, static_cast<float>(double(c.usedDiameter) * 989978.64876768 / 63360.0)) << c.diameter;
  }
  float d = 8.555f;
  EXPECT_NEAR(CalcTorqueHPConstant(d), 133.67f, 0.005f);
  // K / 375 is the roll radius in feet.
  EXPECT_NEAR(CalcTorqueHPConstant(d) / 375.0f, 8.555f / 24.0f, 1e-5f);
}

// Expected values follow from the factors: 300 lbf * 133.669 / 375 is about 106.935 ftlb. The odd
// incoming unit texts show which variables replace them; 202 replaces Units alone, and 209, 228
// and 219 leave both.
TEST_F(VariableCatalogueTest, RepliesConvertToServerUnits) {
  struct Case {
    std::uint8_t num;
    float raw;
    const char* unitsIn;
    float value;
    const char* rawUnits;
    const char* units;
  } cases[] = {
      {231, 300.0f, "lbf", 106.935f, "lbf", "ftlb"},
      {201, 375.0f, "x", 133.669f, "lbf", "ftlb"},
      {1, 2173.0f, "0.1mm", 8.555f, "0.1 mm", "Inches"},
      {6, 100.0f, "kg", 220.462f, "kg", "lb"},
      {210, 1.0f, "m/s/s", 2.236936f, "m/s/s", "mph/s"},
      {210, 1.5f, "", 3.355404f, "m/s/s", "mph/s"},
      {200, 25.0f, "", 25.0f, "mph", "mph"},
      {230, 20.0f, "MPH", 20.0f, "mph", "mph"},
      {202, 3000.0f, "pounds", 3000.0f, "pounds", "lb"},
      {209, 25.3f, "mph", 25.3f, "mph", "mph"},
      {228, 12.5f, "Hp", 12.5f, "Hp", "Hp"},
      {219, -4.0f, "?", -4.0f, "?", "?"},
  };
  for (const Case& c : cases) {
    VariableSlot& s = Slot(0);
    // The order is number, raw value, raw units, value, units, valid. Value starts at zero, so a
    // pass on a nonzero row proves it was computed.
    s = VariableSlot{c.num, c.raw, c.unitsIn, 0.0f, c.unitsIn, true};
    EXPECT_EQ(Described(Convert(true)), "none") << int(c.num);
    EXPECT_NEAR(s.Value, c.value, 0.0005f) << int(c.num);
    // A reply must leave the device value as received.
    EXPECT_EQ(s.RawValue, c.raw) << int(c.num);
    EXPECT_EQ(s.RawUnits, c.rawUnits) << int(c.num);
    EXPECT_EQ(s.Units, c.units) << int(c.num);
  }
  VariableSlot& accel = Slot(0);
  accel = VariableSlot{210, 1.0f, "", 0.0f, "", true};
  Convert(true);
  // Compared exactly: multiplying by one must give back the single-precision factor with no
  // rounding.
  EXPECT_EQ(accel.Value, 2.236936f);
}

// Runs the whole write path. Torque of -100 becomes about -280.54 lbf, the offset 878.85 lifts it
// to 598.31, and the pattern rounds it to 598.3. Variables 239 and 219 belong to neither offset
// group, so -3 keeps its sign.
TEST_F(VariableCatalogueTest, WriteTextsInDeviceUnits) {
  struct Case {
    std::uint8_t num;
    float value;  // server units
    const char* text;
    float sentRaw;
    const char* rawUnits;
  } cases[] = {
      {200, 25.0f, "25.0 mph", 25.0f, " mph"},
      {200, 0.0f, "0.0 mph", 0.0f, " mph"},
      // Halves as the operator reads the value the host passed, not as its binary lies.
      {200, 25.05f, "25.1 mph", 25.1f, " mph"},
      {205, 1.005f, "1.01 Hp", 1.01f, " Hp"},
      {202, 3000.0f, "3000 lb", 3000.0f, " lb"},
      {212, 0.126f, "0.13 Hp", 0.13f, " Hp"},
      {6, 1361.2f * 2.20462f, "1361", 1361.0f, ""},
      {201, 100.0f, "280.5 lbf", 280.5f, " lbf"},
      {231, -100.0f, "598.3 lbf", 598.3f, " lbf"},
      {51, -5.0f, "65531", 65531.0f, ""},
      {99, -1.0f, "65535", 65535.0f, ""},
      {204, -0.5f, "878.35 Hp", 878.35f, " Hp"},
      {210, -1.0f, "878.403 m/s", 878.403f, " m/s"},
      {1, 8.555f, "2173", 2173.0f, ""},
      {239, -3.0f, "-3", -3.0f, ""},
      {219, -3.0f, "-3", -3.0f, ""},
      {30, 20.0f, "20", 20.0f, ""},
  };
  for (const Case& c : cases) {
    // Starts from an empty table, so unit texts from the previous row cannot satisfy this one.
    variables = VariableState{};
    SetSlot(0, c.num, c.value, false);
    EXPECT_EQ(Described(Convert(false)), "none") << int(c.num);
    VariableSlot& s = Slot(0);
    // Must run before the two checks below, because it rounds RawValue and replaces RawUnits.
    EXPECT_EQ(WriteValueText(s), c.text) << int(c.num);
    EXPECT_EQ(s.RawValue, c.sentRaw) << int(c.num);
    EXPECT_EQ(s.RawUnits, c.rawUnits) << int(c.num);
  }
}

// Looks at the slot between conversion and formatting: 100 * 375 / 133.669 is about 280.54, not
// yet rounded, and the unit has no leading space yet.
TEST_F(VariableCatalogueTest, TorqueWriteIsAboutTwoHundredEightyPoundsForce) {
  SetSlot(0, TORQUETARGET, 100.0f, false);
  Convert(false);
  EXPECT_NEAR(Slot(0).RawValue, 280.54f, 0.01f);
  EXPECT_EQ(Slot(0).RawUnits, "lbf");
  EXPECT_EQ(Slot(0).Units, "ftlb");
}

TEST_F(VariableCatalogueTest, OnlyValidSlotsAreConverted) {
  // Value 7 and the unit "u" are markers that no conversion of this variable would produce, so a
  // slot touched by mistake shows up.
  for (int i = 0; i < 5; ++i) Slot(i) = VariableSlot{ACCELERATION, 1.0f, "raw", 7.0f, "u", false};
  Slot(3).Valid = true;
  Convert(true);
  for (int i = 0; i < 5; ++i) {
    if (i == 3) {
      EXPECT_EQ(Slot(i).Value, 2.236936f);
      EXPECT_EQ(Slot(i).Units, "mph/s");
    } else {
      EXPECT_EQ(Slot(i).Value, 7.0f) << i;
      EXPECT_EQ(Slot(i).Units, "u") << i;
    }
  }
  InvalidateVariableSlots(variables);
  for (const VariableSlot& s : variables.VariableSlots) EXPECT_FALSE(s.Valid);
}

TEST_F(VariableCatalogueTest, TorqueWriteWithoutConstantStopsAndIsReported) {
  // Zero makes the torque write divide by zero, while the slots around it do not use the constant.
  K = 0.0f;
  SetSlot(0, ACCELERATION, 2.236936f, false);
  SetSlot(1, TORQUETARGET, 100.0f, false);
  SetSlot(2, BASEINERTIA, 2204.62f, false);
  // A marker: had the loop gone on, this slot would hold about 1000 instead.
  Slot(2).RawValue = 5.0f;
  const std::optional<RuntimeFailure> failure = Convert(false);

  // Work done before the failure is kept, not rolled back.
  EXPECT_FLOAT_EQ(Slot(0).RawValue, 1.0f);
  EXPECT_EQ(Slot(0).RawUnits, "m/s/s");
  // The failing slot keeps its copy and its unit texts; the next is untouched.
  EXPECT_EQ(Slot(1).RawValue, 100.0f);
  EXPECT_EQ(Slot(1).RawUnits, "lbf");
  EXPECT_EQ(Slot(1).Units, "ftlb");
  EXPECT_EQ(Slot(2).RawValue, 5.0f);
  EXPECT_EQ(Slot(2).RawUnits, "");
  // The tag 104_1 points to the torque case in slot 1.
  EXPECT_EQ(Described(failure), "modMain: ScaleConvertData (104_1)-Code:11-Desc:Division by zero");
}

// Zero torque with a zero constant is 0 / 0, reported as Overflow and not as a division by zero.
// The diameter row overflows because 3e38 * 10000 / 39.37 exceeds single precision.
TEST_F(VariableCatalogueTest, ArithmeticFailuresAreReportedWithTheirPlace) {
  struct Case {
    std::uint8_t num;
    float value;
    float K;
    const char* failure;
  } cases[] = {
      {231, 0.0f, 0.0f, "modMain: ScaleConvertData (104_0)-Code:6-Desc:Overflow"},
      {1, 3e38f, 133.67f, "modMain: ScaleConvertData (102_0)-Code:6-Desc:Overflow"},
  };
  for (const Case& c : cases) {
    variables = VariableState{};
    K = c.K;
    SetSlot(0, c.num, c.value, false);
    EXPECT_EQ(Described(Convert(false)), c.failure);
  }
  variables = VariableState{};
  // The same limit on the reply side: 3e38 * 2.20462 is about 6.6e38, too large for a single.
  SetSlot(0, BASEINERTIA, 3e38f, true);
  EXPECT_EQ(Described(Convert(true)), "modMain: ScaleConvertData (103_0)-Code:6-Desc:Overflow");
  // The plain copy made before the multiplication is what remains.
  EXPECT_EQ(Slot(0).Value, 3e38f);
}

// What the controller cannot take, named before anything is sent: the 16-bit variables
// hold -32768 .. 32767 as written (the write rounds first), the measurement group has
// no such limit, and a conversion that fails gives no device value at all.
TEST_F(VariableCatalogueTest, WritesTheControllerCannotTakeAreNamed) {
  // A null refusal in a row means the value is accepted.
  constexpr const char* kTaken = nullptr;
  struct Case {
    std::uint8_t num;
    float value;
    float K;
    // The weight rows sit on either side of the limits: 72239 lb is about 32767.1 kg and rounds to
    // 32767, while 72240 lb is about 32767.55 and rounds to 32768. SPEEDTARGET takes -3e38 because
    // it is copied without arithmetic, whereas the torque factor pushes the same number past
    // single precision.
    const char* refusal;
  } cases[] = {
      {BASEINERTIA, 3000.0f, K, kTaken},
      {BASEINERTIA, 72239.0f, K, kTaken},
      {BASEINERTIA, 72240.0f, K, "gives 32768 kg, beyond the controller's 16 bits (-32768 to 32767)"},
      {BASEINERTIA, -72242.0f, K, kTaken},
      {BASEINERTIA, -72243.0f, K, "gives -32769 kg, beyond the controller's 16 bits (-32768 to 32767)"},
      {BASEINERTIA, 1e10f, K, "gives 4535929000 kg, beyond the controller's 16 bits (-32768 to 32767)"},
      {PARASITIC_LOSSES_A, -32768.0f, K, kTaken},
      {PARASITIC_LOSSES_A, 32767.4f, K, kTaken},
      {PARASITIC_LOSSES_A, 32767.5f, K, "gives 32768, beyond the controller's 16 bits (-32768 to 32767)"},
      {CAL_WEIGHT, 40000.0f, K, "gives 40000, beyond the controller's 16 bits (-32768 to 32767)"},
      {TORQUETARGET, 1e6f, K, kTaken},
      {SPEEDTARGET, -3e38f, K, kTaken},
      {TORQUETARGET, -3e38f, K, "does not convert to the controller's units (Overflow)"},
      {TORQUETARGET, 100.0f, 0.0f, "does not convert to the controller's units (Division by zero)"},
      {SPEEDTARGET, INFINITY, K, "is not a finite number"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refusal = WriteValueRefusal(c.num, c.value, c.K);
    // An accepted value has no text, so both sides use "taken" in its place.
    EXPECT_EQ(refusal.value_or("taken"), c.refusal ? c.refusal : "taken") << int(c.num) << " " << c.value;
  }
}

}  // namespace
}  // namespace quorlex
