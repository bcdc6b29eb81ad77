#pragma once

#include <array>
#include <cstdint>

namespace quorlex {

// The one transaction state of the device link: the frame being sent, the response
// gathered so far, where the exchange stands, and the error counters.
struct LinkState {
  std::array<std::uint8_t, 60> TxBuffer{};
  std::int16_t TxCount = 0;
  std::array<std::uint8_t, 256> RxBuffer{};
  std::int16_t RxCount = 0;

  // Response statuses: 0 Unknown, 1 Pending, 2 Timeout, 3 OverFlow, 4 NAK, 5 ACK, 6 Data.
  std::int32_t ResponseStatus = 0;

  // Code of the command in flight; 32 (a space) while idle.
  std::int32_t CurrentCommand = 32;
  // Status of the current or last transaction (0 done, 2 device, 3 checksum, 4 timeout,
  // 5 NAK, 6 unknown command, 7 not connected, 8 parse error).
  std::int32_t CommandStatus = 0;
  std::uint8_t ResendCount = 0;
  std::uint8_t NakRequestCount = 0;

  std::int32_t LineErrorCount = 0;
  std::int32_t TimeoutErrorCount = 0;
  std::int32_t ParseErrorCount = 0;
  std::int32_t NakCount = 0;
  std::int32_t ChecksumErrorCount = 0;
  std::int32_t DeviceErrorCount = 0;
  std::int32_t ConsecutiveTimeouts = 0;
  // Tick count at which the controller last saw a transaction through (status 0).
  std::int32_t LastAnswerTicks = 0;

  // Firmware version last reported by the frame builder's version trace.
  float LastLoggedVersion = 0.0f;
};

// Error counters count up to 999999 and then start again at 0.
inline void CountError(std::int32_t& counter) {
  counter = counter >= 999999 ? 0 : counter + 1;
}

}  // namespace quorlex
