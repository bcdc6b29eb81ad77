#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/controller.h"
#include "sim/device_frame_parser.h"

namespace quorlex::sim {

// Where the controller's bytes go: the virtual line or a pseudo-terminal.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // Bytes to leave the controller at `at_micros` (the line adds its own byte time).
  virtual void Transmit(std::vector<std::uint8_t> bytes, std::int64_t at_micros) = 0;
  // A line error the host's port is to see; false where the line cannot produce one.
  virtual bool RaiseLineError(int comm_event_code) = 0;
};

// The controller's end of the protocol: frames in, replies out, the ACK/NAK handshake
// (a NAK'd data reply is sent again; an ACK or NAK that answers nothing is ignored),
// the reply latency, and the faults switched on for the line. A silent controller takes
// in nothing and answers nothing.
class DeviceLink {
 public:
  DeviceLink(Controller& controller, ReplySink& sink);

  // Host bytes that arrived at now_micros (the controller is advanced to that moment).
  void OnHostBytes(const std::vector<std::uint8_t>& bytes, std::int64_t now_micros);

  void SetLatencyMicros(std::int64_t micros) { latency_micros_ = micros; }
  std::int64_t LatencyMicros() const { return latency_micros_; }

  struct Counters {
    std::uint64_t commands = 0;
    std::uint64_t naks_sent = 0;
    std::uint64_t resends = 0;
    std::uint64_t ignored_handshakes = 0;
    // Data replies that the next frame found still waiting for their ACK.
    std::uint64_t unacknowledged = 0;
    // Faults injected: replies not sent, and data replies sent with a wrong checksum.
    std::uint64_t lost_replies = 0;
    std::uint64_t damaged_replies = 0;
  };
  const Counters& Count() const { return counters_; }
  std::uint64_t DroppedBytes() const { return parser_.DroppedBytes(); }

 private:
  void Answer(const DeviceReply& reply, std::int64_t now_micros);
  void Transmit(const DeviceReply& reply, std::int64_t now_micros);
  bool StrikesTargeted(TargetedFault::Kind kind);

  Controller& controller_;
  ReplySink& sink_;
  DeviceFrameParser parser_;
  std::int64_t latency_micros_;
  std::int64_t last_at_ = 0;
  std::optional<DeviceReply> awaiting_ack_;
  // The frame the latest reply answers (a NAK'd data reply that goes out again still
  // answers it), for the faults that strike one command's frames.
  HostRequest answering_;
  Counters counters_;
};

}  // namespace quorlex::sim
