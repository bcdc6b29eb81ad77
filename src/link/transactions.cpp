#include "link/transactions.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "link/command_frames.h"
#include "link/command_send.h"
#include "link/frm_comm.h"
#include "link/reply_parser.h"
#include "link/variable_catalogue.h"
#include "link/write_refusal.h"
#include "link/store_dyne_data.h"
#include "core/process_context.h"
#include "support/hex_text.h"
#include "support/msg_events.h"
#include "support/runtime.h"
#include "support/runtime_decimal.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr int kResendPauseMs = 200;
// The lifts need longer before they take a command again.
constexpr int kLiftResendPauseMs = 500;
// Sends of one frame: the first and two resends.
constexpr int kMaxResends = 2;
constexpr int kMaxNakRequests = 2;
// Timeouts in a row beyond this are still counted but no longer logged.
constexpr int kLoggedConsecutiveTimeouts = 10;
// Commands whose completion the MisCmd trace reports.
constexpr std::string_view kTracedCommands = "01234569ABHIJKLMNRSTUVab";

std::string CurrentCommandText(const ProcessContext& ctx) {
  return DyneCmdText(ctx.link.CurrentCommand, ctx.variables.VariableSlots[0].VarNum);
}

std::string CommandTag(std::int32_t Code) {
  return "Cmd[" + std::string(1, static_cast<char>(Code)) + "-" + CmdName(Code) + "]";
}

// Starts the transaction; false when it was refused before anything reached the port.
bool StartTransaction(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  LinkState& link = ctx.link;
  if (!InCommandAlphabet(Command)) {
    link.CommandStatus = 6;
    return false;
  }
  if (Command == DyneCmd::WriteVariable && !DeviceTakesWrite(ctx, VarNum, Value)) {
    link.CommandStatus = 2;
    return false;
  }
  ctx.comm->ResetCommBuffers(false, true);
  link.CurrentCommand = Command;
  VariableSlot& slot0 = ctx.variables.VariableSlots[0];
  if (Command == DyneCmd::GetVariable) {
    slot0.VarNum = VarNum;
  } else if (Command == DyneCmd::WriteVariable) {
    slot0.VarNum = VarNum;
    slot0.Value = Value;
    slot0.Valid = true;
  }
  SendCommand(ctx);
  return true;
}

// Sends the frame again after a pause; true when the transaction is finished instead
// (resends used up, or the port refused the frame, which sets failedWriteStatus).
bool Resend(ProcessContext& ctx, int pauseMs, std::int32_t failedWriteStatus) {
  LinkState& link = ctx.link;
  ++link.ResendCount;
  if (link.ResendCount > kMaxResends) return true;
  ctx.platform.Sleep(pauseMs);
  ctx.comm->ResetCommBuffers(true, true);
  if (ctx.comm->SCOMMPUT(link.TxBuffer, link.TxCount, true, "") != 0) {
    link.CommandStatus = failedWriteStatus;
    return true;
  }
  return false;
}

bool ChecksumMatches(const LinkState& link) {
  // STX, "$" and nothing between cannot carry the two checksum characters.
  if (link.RxCount < 3) return false;
  std::string checksum;
  XorChecksum(link.RxBuffer, 0, link.RxCount - 3, checksum);
  return static_cast<std::uint8_t>(checksum[0]) == link.RxBuffer[link.RxCount - 3] &&
         static_cast<std::uint8_t>(checksum[1]) == link.RxBuffer[link.RxCount - 2];
}

// A verified data response: parse, acknowledge or resend. True when finished.
bool HandleDataResponse(ProcessContext& ctx) {
  LinkState& link = ctx.link;
  if (link.RxBuffer[0] != STX) {
    link.CommandStatus = 2;
    return Resend(ctx, kResendPauseMs, 2);
  }
  if (!ChecksumMatches(link)) {
    link.CommandStatus = 3;
    ++link.NakRequestCount;
    if (link.NakRequestCount > kMaxNakRequests) return true;
    // The device sends its response again; a NAK the port refuses ends the wait.
    if (SendHandshake(ctx, NAK, "   " + CurrentCommandText(ctx)) != 0) {
      link.CommandStatus = 2;
      return true;
    }
    return false;
  }
  switch (link.CurrentCommand) {
    case DyneCmd::GetTestValues:
    case DyneCmd::GetVariable:
      link.CommandStatus = ParseDyneVariableData(ctx.parser, ctx.variables, ctx.store.TorqueHPConstant,
                                                 link.RxBuffer.data(), link.RxCount);
      if (const auto& failure = ctx.parser.ConversionFailure) {
        ctx.log.LogError(failure->Number, failure->Description, failure->Place, 0);
        // The controller answered as it should, so the reply is acknowledged; but a
        // value that does not convert is no reading: nothing of the reply is stored
        // and the transaction fails, so that the stored values stay as they were.
        if (link.CommandStatus == 0) {
          SendHandshake(ctx, ACK, "   " + CurrentCommandText(ctx));
          ctx.parser.LastParseError = failure->Description + " in " + failure->Place;
          link.CommandStatus = 8;
          return true;
        }
      }
      break;
    case DyneCmd::GetStatus:
      link.CommandStatus = ParseDyneStatusData(ctx.parser, link.RxBuffer.data(), link.RxCount);
      break;
    default:
      link.CommandStatus = 0;
      break;
  }
  if (link.CommandStatus == 0) {
    SendHandshake(ctx, ACK, "   " + CurrentCommandText(ctx));
    return true;
  }
  return Resend(ctx, kResendPauseMs, 8);
}

void CompleteSuccess(ProcessContext& ctx) {
  LinkState& link = ctx.link;
  link.ConsecutiveTimeouts = 0;
  link.LastAnswerTicks = ctx.platform.TickCount();
  std::int32_t command = link.CurrentCommand;
  switch (command) {
    case DyneCmd::RegulatorOff:
      ctx.store.RegulatorOn = false;
      break;
    case DyneCmd::SpeedRegulatorOn:
    case DyneCmd::TorqueRegulatorOn:
    case DyneCmd::DriveRegulatorOn:
    case DyneCmd::ASMRegulatorOn:
      ctx.store.RegulatorOn = true;
      break;
    case DyneCmd::RaiseLifts:
      ctx.store.LiftEnable = true;
      break;
    case DyneCmd::LowerLifts:
      ctx.store.LiftEnable = false;
      break;
    case DyneCmd::GetTestValues:
    case DyneCmd::GetStatus:
    case DyneCmd::GetVariable:
      StoreDyneData(ctx, command);
      break;
    default:
      break;
  }
  if (ctx.log.MisCmd && kTracedCommands.find(static_cast<char>(command)) != std::string_view::npos) {
    ctx.log.WriteLog("Internal Dyne " + CommandTag(command));
  }
}

void CompleteFailure(ProcessContext& ctx) {
  LinkState& link = ctx.link;
  std::int32_t status = link.CommandStatus;
  switch (status) {
    case 2: CountError(link.DeviceErrorCount); break;
    case 3: CountError(link.ChecksumErrorCount); break;
    case 4: CountError(link.TimeoutErrorCount); break;
    case 5: CountError(link.NakCount); break;
    case 8: CountError(link.ParseErrorCount); break;
    default: break;
  }
  if (status == 4) {
    CountError(link.ConsecutiveTimeouts);
  } else {
    link.ConsecutiveTimeouts = 0;
  }
  if (!ctx.log.ComErr) return;
  std::string command = CommandTag(link.CurrentCommand);
  std::string context = "\r\n" + command + "\r\n" + HexDump(link.RxBuffer.data(), link.RxCount);
  switch (status) {
    case 2:
      ctx.log.WriteLog("Device Error: Count[" + std::to_string(link.DeviceErrorCount) + "]" + context);
      break;
    case 3:
      ctx.log.WriteLog("Checksum Error: Count[" + std::to_string(link.ChecksumErrorCount) + "]" + context);
      break;
    case 4:
      if (link.ConsecutiveTimeouts <= kLoggedConsecutiveTimeouts) {
        ctx.log.WriteLog("Timeout Error: Count[" + std::to_string(link.TimeoutErrorCount) + "] " + command);
      }
      break;
    case 8:
      ctx.log.WriteLog("Parse Error: Count[" + std::to_string(link.ParseErrorCount) + "] - " +
                       ctx.parser.LastParseError + context);
      break;
    default:
      break;
  }
}

}  // namespace

std::int32_t InterfaceMahaCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  LinkState& link = ctx.link;
  if (!ctx.Connected) return 7;
  // Host calls that can wait are held until the transaction has ended.
  const BusyDepth::Scope transaction(ctx.busy);
  if (InCommandAlphabet(Command) && ctx.log.ClsCal) {
    std::string line = "InterfaceMahaCommand: " + CmdName(Command);
    if (Command == DyneCmd::GetVariable) line += " (" + GetMahaVarName(VarNum) + ")";
    ctx.log.WriteLog(line);
  }
  const bool handedToPort = StartTransaction(ctx, Command, VarNum, Value);
  if (link.CommandStatus == 0) {
    while (!CheckMahaCmdSts(ctx)) WaitWithMessages(*ctx.msgEvents, 5);
    if (ctx.log.ClsCal) {
      std::string line = "InterfaceMahaCommand: " + CmdName(Command) + " Processed";
      if (Command == DyneCmd::GetVariable) {
        const VariableSlot& slot0 = ctx.variables.VariableSlots[0];
        try {
          line += " (Num:" + FormatNumber(slot0.VarNum, "000") + " Val:" + FormatNumber(slot0.RawValue, "0.000") +
                  " Unit:'" + slot0.RawUnits + "')";
        } catch (const RuntimeError&) {
          // The line goes out without the value.
        }
      }
      ctx.log.WriteLog(line);
    }
  } else if (handedToPort && link.CommandStatus == 2) {
    // A frame the port refused (no port, a device gone) is a device error like the
    // others, so that the host sees it in the error count.
    CompleteFailure(ctx);
    link.CurrentCommand = DyneCmd::Idle;
  }
  return link.CommandStatus;
}

std::int32_t IssueInternalCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  if (InCommandAlphabet(Command)) ctx.DyneReadingsBusy = true;
  StartTransaction(ctx, Command, VarNum, Value);
  return ctx.link.CommandStatus;
}

bool CheckMahaCmdSts(ProcessContext& ctx) {
  LinkState& link = ctx.link;
  if (link.ResponseStatus == 1) return false;

  if (ctx.log.RawCom) {
    std::string head = "CheckMahaCmdSts-Sts:" + ResponseStatusName(link.ResponseStatus) +
                       " Cnt:" + FormatNumber(link.RxCount, "00");
    ctx.log.WriteLog(head + " Dat:" + HexDump(link.RxBuffer.data(), link.RxCount));
    ctx.log.WriteLog(head + " ASC:" + ControlCharText(link.RxBuffer.data(), link.RxCount));
  }

  bool finished = false;
  switch (link.ResponseStatus) {
    case 2:
      link.CommandStatus = 4;
      finished = Resend(ctx, kResendPauseMs, 2);
      break;
    case 3:
      link.CommandStatus = 2;
      finished = Resend(ctx, kResendPauseMs, 2);
      break;
    case 4: {
      link.CommandStatus = 5;
      bool lifts = link.CurrentCommand == DyneCmd::RaiseLifts || link.CurrentCommand == DyneCmd::LowerLifts;
      finished = Resend(ctx, lifts ? kLiftResendPauseMs : kResendPauseMs, 2);
      break;
    }
    case 5:
      link.CommandStatus = 0;
      finished = true;
      break;
    case 6:
      finished = HandleDataResponse(ctx);
      break;
    default:
      break;
  }
  if (!finished) return false;

  if (link.CommandStatus == 0) {
    CompleteSuccess(ctx);
  } else {
    CompleteFailure(ctx);
  }
  link.CurrentCommand = DyneCmd::Idle;
  return true;
}

}  // namespace quorlex
