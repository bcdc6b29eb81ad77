#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_frame_parser.h"
#include "sim/sensor_noise.h"

namespace quorlex::sim {

// One switchable fault: it strikes the next `next` occasions, and besides that each
// occasion with probability `rate`.
struct FaultRule {
  int next = 0;
  double rate = 0.0;
};

// A fault that strikes only the frames of one command character, or only the reads and
// writes of one variable: the next `next` of them.
struct TargetedFault {
  enum class Kind { Nak, Lose, Checksum };
  Kind kind = Kind::Nak;
  int next = 0;
  char command = 0;   // the command character; 0 when the rule names a variable
  int variable = -1;  // "Get Variable" / "Write Variable" of this number; -1 for a command rule

  bool Matches(const HostRequest& request) const;
};

// Faults of the line and of the controller that can be switched at run time.
struct FaultSwitches {
  FaultRule lose_reply;        // a reply is not sent at all
  FaultRule damage_checksum;   // a data reply goes out with a wrong checksum
  FaultRule nak_command;       // a frame is refused with NAK instead of being carried out
  FaultRule noise_before;      // noise bytes go out ahead of a reply
  FaultRule noise_inside;      // a noise byte is slipped into a data reply
  FaultRule oversize_reply;    // a data reply grows beyond 255 bytes
  FaultRule line_error;        // the line reports an error while a reply goes out
  int line_error_code = 1004;  // comEventFrame
  std::vector<std::uint8_t> noise_bytes{0x00, 0xFF};
  std::uint16_t fault_bits = 0;  // status bits 6, 7, 8, 12, 13 raised by hand
  bool motor_will_not_start = false;
  std::vector<TargetedFault> targeted;
  // The controller hears and answers nothing (its link is dead, as when its electronics
  // are switched off); the machine it drives stays as it was.
  bool silent = false;

  // Whether a targeted rule of `kind` strikes `request` now (counting it down; a rule
  // that has struck its last time is dropped).
  bool StrikesTargeted(TargetedFault::Kind kind, const HostRequest& request);
  void ClearTargeted(TargetedFault::Kind kind);
};

// Decides whether a rule strikes now, counting down its `next`.
bool Strikes(FaultRule& rule, SensorNoise& dice);

// The status bits a host may raise as device faults.
inline constexpr std::uint16_t kFaultBitMask = (1u << 6) | (1u << 7) | (1u << 8) | (1u << 12) | (1u << 13);

}  // namespace quorlex::sim
