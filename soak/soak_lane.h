#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "soak/fault_ledger.h"
#include "soak/resource_probe.h"

namespace quorlex::soak {

struct SoakOptions {
  double hours = 1.0;
  // The tick counter's value when the lane starts (milliseconds since its boot).
  std::int32_t startTick = 5'000'000;
  double lostRate = 0.05;
  double damagedRate = 0.05;
  std::uint64_t seed = 0x50a4;
  // A folder of the caller's: the program folder, settings file and LOGS go inside.
  std::string folder;
};

// How the jobs of one kind went.
struct JobTally {
  int started = 0;
  int completed = 0;
  int aborted = 0;
  int refused = 0;    // the start member did not take the job
  int unended = 0;    // still running at the job's ceiling
};

struct SoakReport {
  std::int64_t virtualMs = 0;
  FaultLedger::Books books;
  // The host's error counts at the end.
  std::int32_t timeoutErrors = 0, checksumErrors = 0, lineErrors = 0, parseErrors = 0, deviceErrors = 0,
               nakErrors = 0, autoUpdateErrorCount = 0;
  int connects = 0, failedConnects = 0;
  std::map<std::string, JobTally> jobs;
  // While connected and polling: the longest quiet line and the longest age of the
  // readings the host saw (TimeSinceLastUpdate, read every 250 ms).
  std::int64_t longestQuietMs = 0;
  double longestUpdateAgeSeconds = 0.0;
  double shortestUpdateAgeSeconds = 0.0;
  // Suspends that gave up waiting for the cycle to stop (their log line).
  int suspendTimeouts = 0;
  // Samples at the end of each virtual hour.
  std::vector<Resources> hourly;
  // Checks of the jobs' own figures that failed (a crossing tick far from the
  // stopwatch, a time-out that fired at once), one line each.
  std::vector<std::string> findings;
  std::uint64_t logBytes = 0;
};

// Runs a lane against the simulated controller for the given virtual time: connects,
// every dynamometer test, both calibrations with the operator answering the wizard,
// disconnects, round and round, with the line losing and damaging replies.
SoakReport RunSoak(const SoakOptions& options);

// The report as a table for people.
std::string FormatReport(const SoakReport& report, const SoakOptions& options, double wallSeconds);

}  // namespace quorlex::soak
