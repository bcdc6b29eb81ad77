#pragma once

#include <chrono>
#include <string>

#include "maha_proxy.h"

namespace quorlex::client {

// How long the readings may stand still before a run counts them as stopped: the
// update cycle renews them several times a second.
inline constexpr double kReadingsStaleSeconds = 5;

// Watches the readings of one run from its start.
class ReadingsWatchdog {
 public:
  ReadingsWatchdog();
  // Why the readings no longer tell what the machine does, empty while they come: the
  // server's connection to the device has closed, or no new update has come for more
  // than kReadingsStaleSeconds ("the readings stopped 6 s ago"). An update is new when
  // TimeSinceLastUpdate is younger than at the call before; the first update may be
  // old (a connection just made), so the time counts from the watch's start. Throws
  // ServerLeft when the server has gone.
  std::string Check(clsMahaInterface& maha);

 private:
  float lastAge_ = -1;
  std::chrono::steady_clock::time_point lastNew_;
};

}  // namespace quorlex::client
