/*
 * Looks up controller variables by number and converts their values between device units and the
 * units used on this side. For a read, ScaleConvertData walks the slots and derives Value from
 * RawValue; for a write it derives RawValue from Value, then adds an offset to a negative result
 * where the variable's group has one. WriteValueText belongs after that write pass, since it
 * formats RawValue. WriteValueRefusal runs the same unit conversion on a scratch slot, so a value
 * can be judged without touching the table. A running tag records the place reached and ends up in
 * the failure ScaleConvertData returns.
 */
#include "link/variable_catalogue.h"

#include <cmath>

#include <string>

#include "support/runtime.h"
#include "link/write_refusal.h"

namespace quorlex {

namespace {

struct CatalogueEntry {
  std::uint8_t VarNum;
  const char* Name;
  // The digits after the point also set the rounding of a written value, because WriteValueText
  // reads the formatted text back into the slot.
  const char* FormatPattern;
  // Carries its own leading space, since WriteValueText appends it straight to the number.
  const char* UnitsSuffix;
};

// Searched from the top by number, so the order is free, but a repeated number would hide the
// later row. Numbers may be missing, such as 219 and 237.
constexpr CatalogueEntry kCatalogue[] = {
    {0, "VERSION", "###0", ""},
    {1, "ROLLDIAMETER", "###0", ""},
    {6, "BASEINERTIA", "###0", ""},
    {30, "TORQUE_REG_RELEASE", "###0", ""},
    {36, "TORQUE_CAL_FACTOR", "###0", ""},
    {50, "EEPROM_RESET", "###0", ""},
    {51, "PARASITIC_LOSSES_A", "###0", ""},
    {52, "PARASITIC_LOSSES_B", "###0", ""},
    {53, "PARASITIC_LOSSES_C", "###0", ""},
    {59, "AMPLIFICATION_SCALE1", "###0", ""},
    {61, "AMPLIFICATION_SCALE2", "###0", ""},
    {84, "PARASITIC_TEMP_COMP", "###0", ""},
    {85, "PARASITIC_TEMP_DEGC", "###0", ""},
    {88, "CAL_WEIGHT", "###0", ""},
    {98, "15MPH_LOSSES", "###0", ""},
    {99, "25MPH_LOSSES", "###0", ""},
    {200, "SPEEDTARGET", "##0.0", " mph"},
    {201, "TORQUETARGET", "####0.0", " lbf"},
    {202, "DSR_VEHWEIGHT", "####0", " lb"},
    {203, "DSR_C", "##0.00", " Hp"},
    {204, "DSR_B", "##0.00", " Hp"},
    {205, "DSR_A", "##0.00", " Hp"},
    {206, "BRAKECONTROL", "##0", " %"},
    {207, "STOPWATCH1_START_SPEED", "##0.0", " mph"},
    {208, "STOPWATCH1_STOP_SPEED", "##0.0", " mph"},
    {209, "SPEED", "##0.0", " mph"},
    {210, "ACCELERATION", "#0.000", " m/s"},
    {211, "POWER", "###0.0", " Hp"},
    {212, "GTRL_A", "##0.00", " Hp"},
    {213, "GTRL_B", "##0.00", " Hp"},
    {214, "GTRL_C", "##0.00", " Hp"},
    {215, "SUPPORT_SPEED", "##0.0", " mph"},
    {216, "RIGHTWEIGHT", "####0", " lb"},
    {217, "LEFTWEIGHT", "####0", " lb"},
    {218, "ISE", "##0", " %"},
    {220, "TORQUEMINUS", "####0.0", " lbf"},
    {221, "TORQUEPLUS", "####0.0", " lbf"},
    {222, "FORCETEMP", "##0", " F"},
    {223, "LINECURRENT", "#0.0", " A"},
    {224, "BEARINGTEMP", "##0", " F"},
    {225, "DISTANCE", "###0.00000", " miles"},
    {226, "NOTASSIGNED", "###0.00000", " miles"},
    {227, "STOPWATCH1", "####0.00", " s"},
    {228, "ASMPWRTARGET", "###0.0", " Hp"},
    {229, "ASMGTRL", "##0.00", " Hp"},
    {230, "ASMSPEED", "##0.0", " mph"},
    {231, "TORQUE", "####0.0", " lbf"},
    {232, "INTERSPEED", "##0.0", " mph"},
    {233, "STOPWATCH1_INTER", "####0.00", " s"},
    {234, "STOPWATCH2_START_SPEED", "##0.0", " mph"},
    {235, "STOPWATCH2_STOP_SPEED", "##0.0", " mph"},
    {236, "STOPWATCH2", "####0.00", " s"},
    {238, "TOTALWEIGHT", "####0", " lb"},
    {239, "PARASITICS_A_COEFF", "###0", ""},
    {240, "PARASITICS_B_COEFF", "###0", ""},
    {241, "PARASITICS_C_COEFF", "###0", ""},
    {242, "PARASITIC_5015_LOSSES", "###0", ""},
    {243, "PARASITIC_2525_LOSSES", "###0", ""},
    {244, "MEASURING_DIRECTION", "###0", ""},
};

// Returns a pointer into the static table, or null for an unlisted number; callers must supply
// their own fallback.
const CatalogueEntry* FindEntry(std::uint8_t VarNum) {
  for (const auto& entry : kCatalogue) {
    if (entry.VarNum == VarNum) return &entry;
  }
  return nullptr;
}

// Conversion factors, single precision as the controller's documentation gives them.
constexpr float kInchesPerMetre = 39.37008f;
constexpr float kPoundsPerKilogram = 2.20462f;
constexpr float kMphPerMetrePerSecond = 2.236936f;
constexpr float kLbfMphPerHP = 375.0f;
constexpr float kTenthMmPerMetre = 10000.0f;

// Offsets that turn a negative device value into what the controller reads back as
// that value: a 16-bit two's-complement word, or the 200 group's own wrap.
constexpr double kWordOffset = 65536.0;
// These limits apply to the signed value before kWordOffset is added, as WriteValueRefusal tests
// it.
constexpr double kWordMin = -32768.0;
constexpr double kWordMax = 32767.0;
constexpr double kGroup200Offset = 878.85;

// Classic division: n / 0 is "Division by zero", 0 / 0 "Overflow".
double Divide(double numerator, double denominator) {
  // Tested by hand because floating-point division by zero would give an infinity or NaN instead
  // of an error that can be reported.
  if (denominator == 0.0) {
    if (numerator == 0.0) throw RuntimeError::Overflow();
    throw RuntimeError::DivisionByZero();
  }
  return numerator / denominator;
}

bool InWordGroup(std::uint8_t n) {
  return n == 6 || n == 36 || n == 51 || n == 52 || n == 53 || n == 88 || n == 98 || n == 99;
}

// Leaves out 219 and 237, which the catalogue lacks, and 239 to 244, whose negative values are
// written with their sign.
bool InGroup200(std::uint8_t n) {
  return (n >= 200 && n <= 218) || (n >= 220 && n <= 236) || n == 238;
}

// The unit conversion alone, without the negative offsets of a write.
void ConvertUnits(VariableSlot& slot, bool FromDevice, float K, int index, std::string& tag) {
  const std::string suffix = std::to_string(index);
  // The plain copy comes first, so variables without a factor are already done. It is also what a
  // slot keeps when the arithmetic below throws.
  if (FromDevice) {
    slot.Value = slot.RawValue;
  } else {
    slot.RawValue = slot.Value;
  }
  switch (slot.VarNum) {
    case ROLLDIAMETER:
      // Set before the arithmetic, here and in the other cases, so a failure names the right case
      // and slot: 102_0 is a roll diameter in slot 0.
      tag = "102_" + suffix;
      slot.RawUnits = "0.1 mm";
      slot.Units = "Inches";
      if (FromDevice) {
        slot.Value = CSng(double(slot.RawValue) * kInchesPerMetre / kTenthMmPerMetre);
      } else {
        // Worked in double so that a large product survives until CSng, which reports a result too
        // big for single precision. 8.555 inches gives about 2172.97 tenths of a millimetre.
        slot.RawValue = CSng(double(slot.Value) * kTenthMmPerMetre / kInchesPerMetre);
      }
      break;
    case BASEINERTIA:
      tag = "103_" + suffix;
      slot.RawUnits = "kg";
      slot.Units = "lb";
      if (FromDevice) {
        slot.Value = CSng(double(slot.RawValue) * kPoundsPerKilogram);
      } else {
        slot.RawValue = CSng(double(slot.Value) / kPoundsPerKilogram);
      }
      break;
    case TORQUETARGET:
    case TORQUE:
      tag = "104_" + suffix;
      slot.RawUnits = "lbf";
      slot.Units = "ftlb";
      if (FromDevice) {
        // K / 375 acts as the lever arm in feet: with K at 133.67, 300 lbf becomes about 106.9
        // ftlb.
        slot.Value = CSng(double(K) * slot.RawValue / kLbfMphPerHP);
      } else {
        // K comes from the caller and may be zero, unlike the constant divisors of the other
        // cases, hence the checked division.
        slot.RawValue = CSng(Divide(double(slot.Value) * kLbfMphPerHP, K));
      }
      break;
    case ASMPWRTARGET:
      tag = "107_" + suffix;
      break;
    case ASMGTRL:
      tag = "108_" + suffix;
      break;
    case SPEEDTARGET:
    case ASMSPEED:
      tag = "109_" + suffix;
      slot.RawUnits = "mph";
      slot.Units = "mph";
      break;
    case ACCELERATION:
      tag = "110_" + suffix;
      slot.RawUnits = "m/s/s";
      slot.Units = "mph/s";
      if (FromDevice) {
        slot.Value = CSng(double(slot.RawValue) * kMphPerMetrePerSecond);
      } else {
        slot.RawValue = CSng(double(slot.Value) / kMphPerMetrePerSecond);
      }
      break;
    case DSR_VEHWEIGHT:
      tag = "111_" + suffix;
      // RawUnits stays as the slot had it; the weight itself is copied unchanged.
      slot.Units = "lb";
      break;
    default:
      tag = "112_" + suffix;
      break;
  }
}

// Adds the write offsets after the unit conversion, because the sign that matters is that of the
// device value.
void ConvertSlot(VariableSlot& slot, bool FromDevice, float K, int index, std::string& tag) {
  ConvertUnits(slot, FromDevice, K, index, tag);
  if (FromDevice || !(slot.RawValue < 0.0f)) return;
  const std::string suffix = std::to_string(index);
  if (InWordGroup(slot.VarNum)) {
    tag = "201_" + suffix;
    // For example, -5 goes out as 65531.
    slot.RawValue = CSng(slot.RawValue + kWordOffset);
  } else if (InGroup200(slot.VarNum)) {
    tag = "202_" + suffix;
    // For example, -0.5 goes out as 878.35.
    slot.RawValue = CSng(slot.RawValue + kGroup200Offset);
  } else {
    tag = "203_" + suffix;
  }
}

}  // namespace

// Clears just the flag. Old numbers and unit texts stay behind, so a slot's contents mean nothing
// until Valid is checked.
void InvalidateVariableSlots(VariableState& variables) {
  for (auto& slot : variables.VariableSlots) slot.Valid = false;
}

std::string GetMahaVarName(std::uint8_t VarNum) {
  const CatalogueEntry* entry = FindEntry(VarNum);
  return FormatNumber(VarNum, "000") + "-" + (entry ? entry->Name : "??");
}

void GetMahaVarFormat(std::uint8_t VarNum, std::string& FormatPattern, std::string& UnitsSuffix) {
  const CatalogueEntry* entry = FindEntry(VarNum);
  FormatPattern = entry ? entry->FormatPattern : "###0";
  UnitsSuffix = entry ? entry->UnitsSuffix : "";
}

// The first failure ends the loop: earlier slots stay converted, the failing one is left half
// done, and later ones are not touched.
std::optional<RuntimeFailure> ScaleConvertData(VariableState& variables, float TorqueHPConstant, bool FromDevice) {
  std::string tag = "1000";
  try {
    auto& slots = variables.VariableSlots;
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
      // Names the slot alone until ConvertUnits replaces it with a tag for the variable.
      tag = "100_" + std::to_string(i);
      if (!slots[i].Valid) continue;
      ConvertSlot(slots[i], FromDevice, TorqueHPConstant, i, tag);
    }
  } catch (const RuntimeError& error) {
    return RuntimeFailure::At(error, "modMain: ScaleConvertData (" + tag + ")");
  }
  return std::nullopt;
}

// Returns nothing when the value can be written, otherwise the end of a sentence saying why not.
// TorqueHPConstant must be the one the real write will use, or the verdict may differ.
std::optional<std::string> WriteValueRefusal(std::uint8_t VarNum, float Value, float TorqueHPConstant) {
  // Has to come first: a variable that is merely copied, such as SPEEDTARGET, would let an
  // infinity through without any arithmetic failing.
  if (!std::isfinite(Value)) return "is not a finite number";
  VariableSlot slot;
  slot.VarNum = VarNum;
  slot.Value = Value;
  slot.Valid = true;
  std::string tag;
  try {
    // ConvertSlot would not do here: it would turn -5 into 65531, which the range test below would
    // then refuse.
    ConvertUnits(slot, false, TorqueHPConstant, 0, tag);
  } catch (const RuntimeError& error) {
    return "does not convert to the controller's units (" + error.Description() + ")";
  }
  if (!InWordGroup(VarNum)) return std::nullopt;
  // The controller keeps these in 16 bits: a negative number goes out as its two's
  // complement, so a positive one from 32768 up would be read back as negative.
  std::string pattern;
  std::string suffix;
  GetMahaVarFormat(VarNum, pattern, suffix);
  // The range is tested on the rounded text, as it would be sent: 32767.4 becomes 32767 and
  // passes, 32767.5 becomes 32768 and is refused.
  const std::string sent = FormatNumber(slot.RawValue, pattern);
  const double number = Val(sent);
  if (number >= kWordMin && number <= kWordMax) return std::nullopt;
  return "gives " + sent + (slot.RawUnits.empty() ? "" : " " + slot.RawUnits) +
         ", beyond the controller's 16 bits (-32768 to 32767)";
}

std::string WriteValueText(VariableSlot& slot) {
  std::string pattern;
  std::string suffix;
  GetMahaVarFormat(slot.VarNum, pattern, suffix);
  // Replaces the text left by the conversion, so "kg" becomes empty and "lbf" gains its leading
  // space.
  slot.RawUnits = suffix;
  std::string text = FormatNumber(slot.RawValue, pattern);
  // Keeps the slot equal to what the text says: 25.05 is sent as 25.1 and is stored as 25.1.
  slot.RawValue = CSng(Val(text));
  return text + suffix;
}

float CalcTorqueHPConstant(float& RollDiameterInches) {
  // Both limits are accepted as they are. The replacement is written back, so the caller's
  // diameter and the returned constant stay in step.
  if (RollDiameterInches < 6.5f || RollDiameterInches > 10.5f) RollDiameterInches = 8.555f;
  // The factor is about 15.625, so 8.555 inches gives about 133.67. The work is done in double and
  // narrowed once at the end.
  return static_cast<float>(double(RollDiameterInches) * 989978.64876768 / 63360.0);
}

}  // namespace quorlex
