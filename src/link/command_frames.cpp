#include "link/command_frames.h"

#include <string_view>

#include "link/frm_comm.h"
#include "link/variable_catalogue.h"
#include "core/process_context.h"
#include "support/hex_text.h"
#include "support/runtime.h"
#include "support/runtime_error.h"

namespace quorlex {

namespace {

std::string CommandChar(std::int32_t Code) { return std::string(1, static_cast<char>(Code)); }

// TxBuffer has room for 60 bytes; a frame that does not fit fails like an array
// index past its end.
void Append(LinkState& link, std::uint8_t b) {
  if (link.TxCount < 0 || static_cast<std::size_t>(link.TxCount) >= link.TxBuffer.size()) {
    throw RuntimeError::SubscriptOutOfRange();
  }
  link.TxBuffer[link.TxCount] = b;
  ++link.TxCount;
}

void Append(LinkState& link, std::string_view text) {
  for (char c : text) Append(link, static_cast<std::uint8_t>(c));
}

// The three characters of a variable number: "001", or "  1" without zero fill.
std::string VarNumField(ProcessContext& ctx, std::uint8_t VarNum) {
  if (ctx.ZeroFillVarNum) return FormatNumber(VarNum, "000");
  std::string text = FormatNumber(VarNum, "##0");
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

void TraceVersionChange(ProcessContext& ctx) {
  float version = ctx.store.SlaveVersion;
  float logged = ctx.link.LastLoggedVersion;
  if (version == logged) return;
  if (ctx.log.GetVar) {
    try {
      ctx.log.WriteLog("BuildCommSendBuffer-FV:" + FormatNumber(logged, "#0.00") + " ->" +
                       FormatNumber(version, "#0.00"));
    } catch (const RuntimeError&) {
      // The trace is optional; the frame is not.
    }
  }
  ctx.link.LastLoggedVersion = version;
}

}  // namespace

bool InCommandAlphabet(std::int32_t Code) {
  if (Code <= 0 || Code > 255) return false;
  return std::string_view(CommandAlphabet).find(static_cast<char>(Code)) != std::string_view::npos;
}

std::string CmdName(std::int32_t Code) {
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

std::string DyneCmdText(ProcessContext& ctx) {
  std::int32_t code = ctx.link.CurrentCommand;
  if (code < 0 || code > 255) return "DyneCmd[error]";
  std::string text = "DyneCmd[" + CommandChar(code) + "-" + CmdName(code);
  if (code == DyneCmd::GetVariable || code == DyneCmd::WriteVariable) {
    text += " (" + GetMahaVarName(ctx.variables.VariableSlots[0].VarNum) + ")";
  }
  return text + "]";
}

void XorChecksum(std::span<const std::uint8_t> Bytes, int Start, int Count, std::string& Result) {
  std::uint8_t sum = 0;
  if (Count > 0) {
    if (Start < 0 || static_cast<std::size_t>(Start) + static_cast<std::size_t>(Count) > Bytes.size()) {
      throw RuntimeError::SubscriptOutOfRange();
    }
    for (int i = Start; i < Start + Count; ++i) sum ^= Bytes[i];
  }
  Result = ByteToHex2(sum);
}

void BuildCommSendBuffer(ProcessContext& ctx) {
  LinkState& link = ctx.link;
  TraceVersionChange(ctx);
  std::string tag = "200";
  try {
    Append(link, FrameLead1);
    Append(link, FrameLead2);
    Append(link, static_cast<std::uint8_t>(link.CurrentCommand));
    tag = "300";
    VariableSlot& slot0 = ctx.variables.VariableSlots[0];
    switch (link.CurrentCommand) {
      case DyneCmd::GetTestValues:
      case DyneCmd::GetStatus:
        tag = "330";
        Append(link, ENQ);
        break;
      case DyneCmd::GetVariable:
        tag = "310";
        Append(link, VarNumField(ctx, slot0.VarNum));
        Append(link, ENQ);
        break;
      case DyneCmd::WriteVariable: {
        tag = "320";
        Append(link, VarNumField(ctx, slot0.VarNum));
        Append(link, '=');
        tag = "322";
        ScaleConvertData(ctx, false);
        tag = "326";
        Append(link, WriteValueText(slot0));
        Append(link, CR);
        Append(link, ETB);
        tag = "328";
        std::string checksum;
        XorChecksum(link.TxBuffer, 1, link.TxCount - 1, checksum);
        Append(link, checksum);
        Append(link, FrameEnd);
        break;
      }
      default:
        tag = "340";
        break;
    }
  } catch (const RuntimeError& e) {
    ctx.log.LogError(e.Number(), e.Description(), "modMain: BuildCommSendBuffer (" + tag + ")", 0);
  }
}

void SendCommand(ProcessContext& ctx) {
  LinkState& link = ctx.link;
  BuildCommSendBuffer(ctx);
  ctx.comm->ResetCommBuffers(true, true);
  link.CommandStatus = ctx.comm->SCOMMPUT(link.TxBuffer, link.TxCount, true, "   " + DyneCmdText(ctx));
}

std::int32_t SendHandshake(ProcessContext& ctx, std::uint8_t Code, const std::string& Label) {
  if (Code == NAK) {
    ctx.comm->ResetCommBuffers(true, false);
    const std::uint8_t nak[] = {NAK};
    return ctx.comm->SCOMMPUT(nak, 1, true, Label);
  }
  const std::uint8_t ack[] = {ACK};
  return ctx.comm->SCOMMPUT(ack, 1, false, Label);
}

}  // namespace quorlex
