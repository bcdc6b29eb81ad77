#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorlex {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

// The serial control's settings text "baud,parity,data bits,stop bits", e.g. "9600,N,8,1".
struct SerialSettings {
  int baud = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  StopBits stopBits = StopBits::One;
};

// Throws RuntimeError 380 "Invalid property value" for a text that is not four valid
// fields: a positive baud rate, parity N/E/O/M/S, 4 to 8 data bits, 1, 1.5 or 2 stop bits.
SerialSettings ParseSerialSettings(const std::string& text);

// Microseconds that bytes take on the line: a start bit, the data bits, the parity bit
// when there is one and the stop bits per byte, rounded up.
std::int64_t LineTimeMicros(const SerialSettings& settings, std::size_t bytes);

// How long a transmit-buffer clear waits for bytes already handed to the port to leave:
// their line time plus a margin for the driver and a USB adapter to pass them on.
std::int64_t TransmitDrainLimitMicros(const SerialSettings& settings, std::size_t bytes);

}  // namespace quorlex
