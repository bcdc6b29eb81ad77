#include "sim/device_link.h"

#include <algorithm>

#include "sim/protocol_bytes.h"
#include "sim/reply_builder.h"

namespace quorlex::sim {

namespace {
// Longer than any receive buffer of a host: 255 bytes and one more entry.
constexpr std::size_t kOversizePadding = 260;
}  // namespace

DeviceLink::DeviceLink(Controller& controller, ReplySink& sink)
    : controller_(controller), sink_(sink), latency_micros_(controller.Config().reply_latency_micros) {}

void DeviceLink::OnHostBytes(const std::vector<std::uint8_t>& bytes, std::int64_t now_micros) {
  controller_.AdvanceTo(now_micros);
  if (controller_.Faults().silent) {
    awaiting_ack_.reset();
    return;
  }
  for (const HostRequest& request : parser_.Feed(bytes, now_micros)) {
    switch (request.kind) {
      case HostRequest::Kind::Ack:
        if (awaiting_ack_) {
          awaiting_ack_.reset();
        } else {
          ++counters_.ignored_handshakes;
        }
        break;
      case HostRequest::Kind::Nak:
        if (awaiting_ack_) {
          ++counters_.resends;
          Transmit(*awaiting_ack_, now_micros);
        } else {
          ++counters_.ignored_handshakes;
        }
        break;
      case HostRequest::Kind::Command:
      case HostRequest::Kind::Malformed: {
        ++counters_.commands;
        if (awaiting_ack_) ++counters_.unacknowledged;
        awaiting_ack_.reset();
        answering_ = request;
        FaultSwitches& faults = controller_.Faults();
        if (request.kind == HostRequest::Kind::Command &&
            (StrikesTargeted(TargetedFault::Kind::Nak) || Strikes(faults.nak_command, controller_.Dice()))) {
          Answer({DeviceReply::Kind::Nak, {}}, now_micros);
        } else {
          Answer(controller_.Execute(request), now_micros);
        }
        break;
      }
    }
  }
}

bool DeviceLink::StrikesTargeted(TargetedFault::Kind kind) {
  return controller_.Faults().StrikesTargeted(kind, answering_);
}

void DeviceLink::Answer(const DeviceReply& reply, std::int64_t now_micros) {
  if (reply.kind == DeviceReply::Kind::Nak) ++counters_.naks_sent;
  if (reply.kind == DeviceReply::Kind::Data) awaiting_ack_ = reply;
  Transmit(reply, now_micros);
}

void DeviceLink::Transmit(const DeviceReply& reply, std::int64_t now_micros) {
  FaultSwitches& faults = controller_.Faults();
  SensorNoise& dice = controller_.Dice();
  if (StrikesTargeted(TargetedFault::Kind::Lose) || Strikes(faults.lose_reply, dice)) {
    ++counters_.lost_replies;
    return;
  }
  // A targeted damage strikes any reply to its frames: a data reply's checksum, or
  // one bit of an ACK or NAK.
  const bool damaged = StrikesTargeted(TargetedFault::Kind::Checksum);
  std::vector<std::uint8_t> bytes;
  if (reply.kind == DeviceReply::Kind::Data) {
    std::string data = reply.data;
    if (Strikes(faults.oversize_reply, dice)) {
      // Stretch the first entry's unit text: still a well-formed reply, only too long.
      const std::size_t cr = data.find('\r');
      data.insert(cr == std::string::npos ? data.size() : cr, kOversizePadding, ' ');
    }
    bytes = FrameDataReply(data);
    if (damaged || Strikes(faults.damage_checksum, dice)) {
      std::uint8_t& digit = bytes[bytes.size() - 2];
      digit = digit == '0' ? '1' : '0';
      ++counters_.damaged_replies;
    }
    if (Strikes(faults.noise_inside, dice)) {
      bytes.insert(bytes.begin() + 1 + static_cast<long>(reply.data.size() / 2), faults.noise_bytes.empty() ? 0xFF : faults.noise_bytes.back());
    }
  } else {
    bytes.push_back(reply.kind == DeviceReply::Kind::Ack ? kAck : kNak);
    if (damaged) {
      bytes[0] ^= 0x01;
      ++counters_.damaged_replies;
    }
  }
  if (Strikes(faults.noise_before, dice)) {
    bytes.insert(bytes.begin(), faults.noise_bytes.begin(), faults.noise_bytes.end());
  }
  if (Strikes(faults.line_error, dice)) sink_.RaiseLineError(faults.line_error_code);
  const std::int64_t at = std::max(now_micros + latency_micros_, last_at_);
  last_at_ = at;
  sink_.Transmit(std::move(bytes), at);
}

}  // namespace quorlex::sim
