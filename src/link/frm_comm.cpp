#include "link/frm_comm.h"

#include <vector>

#include "link/command_frames.h"
#include "core/process_context.h"
#include "support/hex_text.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

void ProcessContext::CommDeleter::operator()(frmComm* form) const { delete form; }

namespace {

constexpr int kResponseTimeoutMs = 300;
// A response holds at most 255 bytes of the 256-byte receive buffer.
constexpr int kMaxResponseBytes = 255;

bool IsLineError(int code) {
  switch (code) {
    case comEventFrame:
    case comEventOverrun:
    case comEventRxOver:
    case comEventRxParity:
    case comEventTxFull:
    case comEventDCB:
      return true;
    default:
      return false;
  }
}

}  // namespace

frmComm::frmComm(ProcessContext& ctx) : ctx_(ctx) {
  MahaComm = ctx_.platform.CreateSerialPort();
  MahaComm->OnComm = [this] { MahaComm_OnComm(); };
  tmrUpdateReadings = ctx_.platform.CreateTimer([this] { tmrUpdateReadings_Timer(); });
  tmrUpdateReadings->SetEnabled(false);
  tmrDyneRespTimeout = ctx_.platform.CreateTimer([this] { tmrDyneRespTimeout_Timer(); });
  tmrDyneRespTimeout->SetEnabled(false);
  tmrDyneRespTimeout->SetInterval(kResponseTimeoutMs);
  ctx_.log.WriteLog("frmComm-Loading ...");
}

frmComm::~frmComm() {
  ctx_.log.WriteLog("frmComm-UnLoading ...");
  tmrUpdateReadings->SetEnabled(false);
  tmrDyneRespTimeout->SetEnabled(false);
  MahaComm->OnComm = nullptr;
}

std::int32_t frmComm::SCOMMPUT(std::span<const std::uint8_t> Bytes, std::int16_t Count, bool ExpectReply,
                               const std::string& Label) {
  if (!MahaComm->PortOpen()) return 2;
  if (Count < 0 || static_cast<std::size_t>(Count) > Bytes.size()) throw RuntimeError::SubscriptOutOfRange();
  std::vector<std::uint8_t> frame(Bytes.begin(), Bytes.begin() + Count);
  // The transmit clear may wait for a handshake still going out; what arrives meanwhile
  // is stale as well.
  MahaComm->ClearOutBuffer();
  MahaComm->ClearInBuffer();
  if (ExpectReply) {
    MahaComm->SetRThreshold(1);
    tmrDyneRespTimeout->SetEnabled(true);
  }
  if (ctx_.log.RawCom) {
    ctx_.log.WriteLog("SCOMMPUT-Cnt:" + FormatNumber(Count, "00") + " Dat:" + HexDump(frame.data(), Count) + "  " +
                      ControlCharText(frame.data(), Count) + Label);
  }
  try {
    MahaComm->Output(frame);
  } catch (const RuntimeError&) {
    // A port that refuses the write (a device gone from under an open port) is a send
    // the port did not take: no reply is coming.
    tmrDyneRespTimeout->SetEnabled(false);
    MahaComm->SetRThreshold(0);
    return 2;
  }
  return 0;
}

void frmComm::ResetCommBuffers(bool RxOnly, bool ResetRetries) {
  LinkState& link = ctx_.link;
  if (RxOnly) {
    link.RxBuffer.fill(0);
    link.RxCount = 0;
    link.ResponseStatus = 1;
    if (ResetRetries) link.NakRequestCount = 0;
  } else {
    link.CurrentCommand = DyneCmd::Idle;
    link.TxCount = 0;
    link.ResponseStatus = 1;
    link.TxBuffer.fill(0);
    link.RxBuffer.fill(0);
    if (ResetRetries) link.ResendCount = 0;
  }
  InvalidateVariableSlots(ctx_.variables);
}

void frmComm::GatherDyneResponse() {
  LinkState& link = ctx_.link;
  // A finished response (or a time-out) stays as it is; late bytes wait in the port
  // until the next send empties it.
  if (link.ResponseStatus != 1) return;
  bool complete = false;
  do {
    std::vector<std::uint8_t> received = MahaComm->Input();
    if (link.RxCount + static_cast<int>(received.size()) > kMaxResponseBytes) {
      tmrDyneRespTimeout->SetEnabled(false);
      link.ResponseStatus = 3;
      complete = true;
      break;
    }
    for (std::uint8_t b : received) {
      int index = link.RxCount;
      link.RxBuffer[index] = b;
      ++link.RxCount;
      if (index == 0 && (b == ACK || b == NAK)) {
        link.ResponseStatus = b == ACK ? 5 : 4;
        tmrDyneRespTimeout->SetEnabled(false);
        MahaComm->SetRThreshold(0);
        complete = true;
        break;
      }
      if (index > 0 && b == FrameEnd) {
        tmrDyneRespTimeout->SetEnabled(false);
        MahaComm->SetRThreshold(0);
        link.ResponseStatus = 6;
        complete = true;
        break;
      }
    }
  } while (!complete && MahaComm->InBufferCount() > 0);

  if (complete && ctx_.log.RawCom) {
    ctx_.log.WriteLog("GatherDyneResponse-Done-Sts:" + ResponseStatusName(link.ResponseStatus) +
                      " Cnt:" + FormatNumber(link.RxCount, "00"));
  }
}

void frmComm::MahaComm_OnComm() {
  int code = MahaComm->CommEvent();
  if (code == comEvReceive) {
    GatherDyneResponse();
  } else if (IsLineError(code)) {
    CountError(ctx_.link.LineErrorCount);
    if (ctx_.log.ComErr) {
      ctx_.log.WriteLog("MahaComm_OnComm-Com_Error:" + CommEventName(code) +
                        "  Cnt:" + FormatNumber(ctx_.link.LineErrorCount, "##0"));
    }
  }
}

void frmComm::tmrDyneRespTimeout_Timer() {
  tmrDyneRespTimeout->SetEnabled(false);
  ctx_.link.ResponseStatus = 2;
}

void frmComm::tmrUpdateReadings_Timer() {
  if (!tmrUpdateReadings->Enabled()) return;
  tmrUpdateReadings->SetEnabled(false);
  if (OnUpdateTick) OnUpdateTick();
}

std::string ResponseStatusName(std::int32_t Status) {
  switch (Status) {
    case 0: return "Unknown";
    case 1: return "Pending";
    case 2: return "Timeout";
    case 3: return "OverFlow";
    case 4: return "NAK";
    case 5: return "ACK";
    case 6: return "Data";
    default: return "???";
  }
}

std::string CommEventName(std::int32_t EventCode) {
  std::string name;
  switch (EventCode) {
    case comEvReceive: name = "EvReceive"; break;
    case comEvSend: name = "EvSend"; break;
    case comEventFrame: name = "EventFrame"; break;
    case comEventOverrun: name = "EventOverrun"; break;
    case comEventRxOver: name = "EventExOver"; break;
    case comEventRxParity: name = "EventRxParity"; break;
    case comEventTxFull: name = "EventTxFull"; break;
    case comEventDCB: name = "EventDCB"; break;
    default: name = "?"; break;
  }
  return name + " (0x" + IntToHex4(static_cast<std::int16_t>(EventCode)) + ")";
}

}  // namespace quorlex
