// The device side of a transaction driven by the input: bytes arrive in chunks, one
// by one or in batches, with pauses that can run into the response time-out, while
// the update cycle's checks advance the transaction (frame checks, checksum, NAK
// requests, resends, parsing, storing). Nothing may read or write past the link's
// buffers, and every transaction must keep its state within its bounds.
#include <cstdint>
#include <memory>
#include <vector>

#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "link/transactions.h"
#include "platform/virtual/virtual_platform.h"
#include "core/process_context.h"

namespace {

using quorlex::ProcessContext;

constexpr std::int32_t kCommands[] = {quorlex::DyneCmd::GetStatus, quorlex::DyneCmd::GetTestValues,
                                      quorlex::DyneCmd::GetVariable, quorlex::DyneCmd::WriteVariable,
                                      quorlex::DyneCmd::RaiseLifts, quorlex::DyneCmd::MotorOn};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> out;
    while (count-- > 0 && pos_ < size_) out.push_back(data_[pos_++]);
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void CheckInvariants(const ProcessContext& ctx) {
  const quorlex::LinkState& link = ctx.link;
  if (link.RxCount < 0 || link.RxCount > 255) __builtin_trap();
  if (link.TxCount < 0 || link.TxCount > 60) __builtin_trap();
  if (link.ResponseStatus < 0 || link.ResponseStatus > 6) __builtin_trap();
  if (link.ResendCount > 3 || link.NakRequestCount > 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  quorlex::VirtualPlatform platform;
  ProcessContext ctx(platform);
  // Every trace on, so that the dumps of whatever arrived are built as well.
  ctx.log.LogFilePath = "/dev/null";
  ctx.log.LoggingControl = 63;
  ctx.log.ClsCal = ctx.log.ComErr = ctx.log.MisCmd = ctx.log.RawCom = ctx.log.GetVar = true;
  ctx.store.TorqueHPConstant = 133.67f;
  ctx.comm = std::make_unique<quorlex::frmComm>(ctx);
  quorlex::SerialPort& port = *ctx.comm->MahaComm;
  port.SetCommPort(1);
  port.SetSettings("9600,N,8,1");
  port.SetPortOpen(true);
  quorlex::VirtualSerialLine& line = platform.Line();

  int transactions = 0;
  bool inFlight = false;
  for (int step = 0; step < 200 && !input.Empty(); ++step) {
    if (!inFlight) {
      if (transactions++ == 4) break;
      std::uint8_t pick = input.Byte();
      std::int32_t command = kCommands[pick % std::size(kCommands)];
      std::uint8_t varNum = input.Byte();
      inFlight = quorlex::IssueInternalCommand(ctx, command, varNum, static_cast<float>(pick) - 100.0f) == 0;
      CheckInvariants(ctx);
      continue;
    }
    std::uint8_t control = input.Byte();
    std::size_t length = control >> 2;
    switch (control & 3) {
      case 0:  // bytes one by one, each with its own receive event
        line.SendToHost(input.Bytes(length));
        platform.RunFor(static_cast<int>(length) * 2 + 5);
        break;
      case 1:  // bytes that pile up while nothing is dispatched, gathered as one batch
        line.SendToHost(input.Bytes(length));
        platform.Sleep(static_cast<int>(length) * 2 + 5);
        platform.RunFor(1);
        break;
      case 2:  // silence, long enough for the time-out when the length is large
        platform.RunFor(static_cast<int>(length) * 10);
        break;
      default:  // a line error
        line.InjectLineError(1004 + static_cast<int>(length % 8));
        platform.RunFor(1);
        break;
    }
    CheckInvariants(ctx);
    if (quorlex::CheckMahaCmdSts(ctx)) inFlight = false;
    CheckInvariants(ctx);
  }
  return 0;
}
