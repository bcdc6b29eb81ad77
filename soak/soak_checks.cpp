#include "soak/soak_checks.h"

namespace quorlex::soak {

namespace {

// The update age a host may see: a rotation (1 s) in which one poll is given up after
// three sends of 300 ms with two 200 ms pauses between, and one host member whose
// transaction is given up the same way while the cycle waits for it.
constexpr double kLongestUpdateAgeSeconds = 1.0 + 1.3 + 1.3 + 0.2;
// The line is never quiet longer than the pause after a rotation, the 1 s period.
constexpr std::int64_t kLongestQuietMs = 1000;
constexpr std::size_t kHeapGrowthBytes = 64 * 1024;
constexpr std::size_t kResidentGrowthKiB = 1024;

void Expect(std::vector<std::string>& faults, bool holds, const std::string& what) {
  if (!holds) faults.push_back(what);
}

}  // namespace

std::vector<std::string> Faults(const SoakReport& r) {
  std::vector<std::string> f;
  const FaultLedger::Books& b = r.books;
  Expect(f, b.lost > 0 && b.damaged > 0, "faults were injected");
  Expect(f, r.timeoutErrors == static_cast<std::int64_t>(b.timedOut), "TimeoutErrorCount equals the transactions whose sends were all lost");
  Expect(f, r.checksumErrors == static_cast<std::int64_t>(b.checksumFailed), "ChecksumErrorCount equals the transactions whose replies stayed damaged");
  Expect(f, b.lost == b.resends + b.timedOut, "every lost reply was resent for or counted");
  Expect(f, b.damaged == b.asksAgain + b.checksumFailed, "every damaged reply was asked again for or counted");
  Expect(f, b.abandoned == 0 && b.strayNaks == 0, "no transaction left early, no NAK without a damaged reply");
  Expect(f, r.lineErrors == 0 && r.parseErrors == 0 && r.deviceErrors == 0 && r.nakErrors == 0, "no other error counted");
  Expect(f, r.autoUpdateErrorCount == r.timeoutErrors + r.checksumErrors, "AutoUpdateErrorCount is the sum");
  Expect(f, r.longestUpdateAgeSeconds <= kLongestUpdateAgeSeconds, "readings never older than a rotation with two given-up transactions");
  Expect(f, r.shortestUpdateAgeSeconds >= 0.0, "readings never younger than now");
  Expect(f, r.longestQuietMs <= kLongestQuietMs, "the line never quiet longer than a rotation");
  Expect(f, r.suspendTimeouts == 0, "every suspend found the cycle stopped in time");
  Expect(f, r.findings.empty(), "no finding");
  for (const auto& [name, t] : r.jobs) {
    Expect(f, t.started > 0 && t.completed == t.started, name + " completed every time");
  }
  Expect(f, r.jobs.size() == 10, "all ten jobs ran");
  if (r.hourly.size() >= 2) {
    const Resources& first = r.hourly.front();
    const Resources& last = r.hourly.back();
    Expect(f, last.descriptors == first.descriptors, "descriptors as after hour 1");
    Expect(f, last.heapBytes <= first.heapBytes + kHeapGrowthBytes, "heap as after hour 1");
    Expect(f, last.residentKiB <= first.residentKiB + kResidentGrowthKiB, "resident memory as after hour 1");
  }
  return f;
}

}  // namespace quorlex::soak
