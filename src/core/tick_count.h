#pragma once

#include <cstdint>

namespace quorlex {

// Milliseconds from `since` to `now` on the machine's 32-bit tick counter, which is
// read as signed and wraps: the difference is taken modulo 2^32, so it stays right
// across the sign change after 24.8 days of uptime and the wrap after 49.7.
inline std::int32_t TicksSince(std::int32_t now, std::int32_t since) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(since));
}

// The tick `ms` milliseconds after `tick`, wrapping like the counter.
inline std::int32_t TickAfter(std::int32_t tick, std::int32_t ms) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) + static_cast<std::uint32_t>(ms));
}

}  // namespace quorlex
