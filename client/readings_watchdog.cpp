/*
 * Tells a run when its readings have stopped, judging by whether the age of the last update ever
 * drops between two calls of Check.
 */
#include "client/readings_watchdog.h"

#include <algorithm>
#include <cmath>

namespace quorlex::client {

ReadingsWatchdog::ReadingsWatchdog() : lastNew_(std::chrono::steady_clock::now()) {}

std::string ReadingsWatchdog::Check(clsMahaInterface& maha) {
  if (!maha.Connected()) return "the server's connection to the dynamometer closed";
  const float age = maha.TimeSinceLastUpdate();
  const auto now = std::chrono::steady_clock::now();
  // Ages of 0.3 then 0.1 mean an update came between; the initial -1 keeps the first call from
  // counting as one.
  if (lastAge_ >= 0 && age < lastAge_) lastNew_ = now;
  lastAge_ = age;
  const double unchanged = std::chrono::duration<double>(now - lastNew_).count();
  if (unchanged <= kReadingsStaleSeconds) return {};
  // With 6.2 s unchanged and an age of 9.8 s, the text says 9 s.
  const double ago = std::max(unchanged, double{age});
  return "the readings stopped " + std::to_string(static_cast<int>(std::floor(ago))) + " s ago";
}

}  // namespace quorlex::client
