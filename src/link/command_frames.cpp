/*
 * Turns a command code and the variable in slot 0 into the bytes sent to the controller, and
 * supplies the readable command names for the log. BuildCommandFrame writes the two lead bytes and
 * the command through FrameWriter, then adds what the command needs: ENQ for a query, or value,
 * unit and checksum for a write. FrameWriter advances the caller's count byte by byte, so a frame
 * cut short keeps what was already written. Failures are collected and returned, not thrown to the
 * caller.
 */
#include "link/command_frames.h"

#include <string_view>

#include "support/hex_text.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

// Builds the string by length, so code 0 still gives one character. The cast keeps only the low
// byte; DyneCmdText checks the range first.
std::string CommandChar(std::int32_t Code) { return std::string(1, static_cast<char>(Code)); }

// The transmit buffer as far as a frame has filled it. TxBuffer has room for 60 bytes;
// a frame that does not fit fails like an array index past its end.
class FrameWriter {
 public:
  FrameWriter(std::span<std::uint8_t> buffer, std::int16_t& count) : buffer_(buffer), count_(count) {}

  // Checks before it writes, so a refused byte changes neither buffer nor count. With 60 bytes,
  // count 59 takes the last one and count 60 throws.
  void Append(std::uint8_t b) {
    if (count_ < 0 || static_cast<std::size_t>(count_) >= buffer_.size()) throw RuntimeError::SubscriptOutOfRange();
    buffer_[static_cast<std::size_t>(count_)] = b;
    ++count_;
  }
  // Goes byte by byte, so the part of a text that still fits stays in the frame when the rest does
  // not.
  void Append(std::string_view text) {
    for (char c : text) Append(static_cast<std::uint8_t>(c));
  }
  // Gives the whole buffer, not just the filled part; a reader has to limit itself with Count().
  std::span<const std::uint8_t> Bytes() const { return buffer_; }
  std::int16_t Count() const { return count_; }

 private:
  std::span<std::uint8_t> buffer_;
  // Refers to the caller's counter, which is therefore right even after an exception.
  std::int16_t& count_;
};

// The three characters of a variable number: "001", or "  1" without zero fill.
std::string VarNumField(bool ZeroFillVarNum, std::uint8_t VarNum) {
  if (ZeroFillVarNum) return FormatNumber(VarNum, "000");
  std::string text = FormatNumber(VarNum, "##0");
  // Pads on the left, so 30 becomes " 30". A uint8_t has at most three digits, which keeps the
  // field three characters wide.
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

}  // namespace

bool InCommandAlphabet(std::int32_t Code) {
  // The range is checked before the cast to char; otherwise 256 + 'D' would shrink to 'D' and be
  // accepted.
  if (Code <= 0 || Code > 255) return false;
  return std::string_view(CommandAlphabet).find(static_cast<char>(Code)) != std::string_view::npos;
}

std::string CmdName(std::int32_t Code) {
  // The labels are the decimal values of the DyneCmd characters, 68 being 'D' for example. The
  // tests compare these texts letter for letter.
  switch (Code) {
    case 48: return "Regulator Off";
    case 49: return "Speed Regulator On";
    case 50: return "Torque Regulator On";
    case 51: return "Drive Regulator On";
    case 52: return "ASM Regulator On";
    case 53: return "Raise Lifts";
    case 54: return "Lower Lifts";
    case 57: return "Reset Distance";
    case 65: return "Augmented Breaking On";
    case 66: return "Augmented Breaking Off";
    case 67: return "Get Test Values";
    case 68: return "Get Status";
    case 69: return "Get Variable";
    case 70: return "Write Variable";
    case 71: return "Restraint System Stop";
    case 72: return "Stop Watch 1 On";
    case 73: return "Stop Watch 1 Off";
    case 74: return "Motor On";
    case 75: return "Motor Off";
    case 76: return "Calibrate Zero Point";
    case 77: return "Calibrate Amplification";
    case 78: return "Stop Zero Amp Calibration";
    case 79: return "IGBT Test On";
    case 80: return "IGBT Test Off";
    case 81: return "Variable Load Regulator On";
    case 82: return "Stop Watch 2 On";
    case 83: return "Stop Watch 2 Off";
    case 84: return "Auto Offset Adjust On";
    case 85: return "Auto Offset Ajust Off";
    case 86: return "Auto Offset Adjust Normal";
    case 88: return "12 Volt On";
    case 89: return "12 Volt Off";
    case 97: return "Belt Compensation On";
    case 98: return "Belt Compensation Off";
    default: return "??";
  }
}

std::string DyneCmdText(std::int32_t Command, std::uint8_t VarNum) {
  if (Command < 0 || Command > 255) return "DyneCmd[error]";
  std::string text = "DyneCmd[" + CommandChar(Command) + "-" + CmdName(Command);
  if (Command == DyneCmd::GetVariable || Command == DyneCmd::WriteVariable) {
    text += " (" + GetMahaVarName(VarNum) + ")";
  }
  return text + "]";
}

void XorChecksum(std::span<const std::uint8_t> Bytes, int Start, int Count, std::string& Result) {
  std::uint8_t sum = 0;
  // An empty or negative count skips the range check and gives "00".
  if (Count > 0) {
    // Both operands are widened before the addition, so a large Start and Count cannot overflow
    // int. On a throw Result keeps its old content.
    if (Start < 0 || static_cast<std::size_t>(Start) + static_cast<std::size_t>(Count) > Bytes.size()) {
      throw RuntimeError::SubscriptOutOfRange();
    }
    for (int i = Start; i < Start + Count; ++i) sum ^= Bytes[i];
  }
  Result = ByteToHex2(sum);
}

std::vector<RuntimeFailure> BuildCommandFrame(std::int32_t Command, VariableState& variables,
                                              const FrameOptions& options, std::span<std::uint8_t> TxBuffer,
                                              std::int16_t& TxCount) {
  std::vector<RuntimeFailure> failures;
  FrameWriter frame(TxBuffer, TxCount);
  // Names the step being worked on; it is set ahead of each step so that the catch block can
  // report where the frame stopped.
  std::string tag = "200";
  try {
    frame.Append(FrameLead1);
    frame.Append(FrameLead2);
    frame.Append(static_cast<std::uint8_t>(Command));
    tag = "300";
    VariableSlot& slot0 = variables.VariableSlots[0];
    switch (Command) {
      case DyneCmd::GetTestValues:
      case DyneCmd::GetStatus:
        tag = "330";
        frame.Append(ENQ);
        break;
      case DyneCmd::GetVariable:
        tag = "310";
        frame.Append(VarNumField(options.ZeroFillVarNum, slot0.VarNum));
        frame.Append(ENQ);
        break;
      case DyneCmd::WriteVariable: {
        tag = "320";
        frame.Append(VarNumField(options.ZeroFillVarNum, slot0.VarNum));
        frame.Append('=');
        tag = "322";
        // A conversion that stops is reported; the frame goes on with what the slot holds.
        if (auto failure = ScaleConvertData(variables, options.TorqueHPConstant, false)) {
          failures.push_back(std::move(*failure));
        }
        tag = "326";
        // Has to follow the conversion, since the text carries the device's figure: a torque of
        // 100 goes out as "280.5 lbf" when the roll constant is 133.67.
        frame.Append(WriteValueText(slot0));
        frame.Append(CR);
        frame.Append(ETB);
        tag = "328";
        std::string checksum;
        // Starts at index 1, so the first lead byte is left out while the second one, CR and ETB
        // are covered. For "F200=25.0 mph" the result is "0E".
        XorChecksum(frame.Bytes(), 1, frame.Count() - 1, checksum);
        frame.Append(checksum);
        frame.Append(FrameEnd);
        break;
      }
      // Commands such as Motor On consist of the lead bytes and the command character alone.
      default:
        tag = "340";
        break;
    }
  } catch (const RuntimeError& e) {
    failures.push_back(RuntimeFailure::At(e, "modMain: BuildCommSendBuffer (" + tag + ")"));
  }
  return failures;
}

}  // namespace quorlex
