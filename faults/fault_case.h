#pragma once

// One run of a procedure on the bench: healthy (recording every device exchange it
// makes and what it leaves behind), or with one of those exchanges faulted, checked
// against the five invariants.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "faults/procedures.h"

namespace quorlex::faults {

enum class FaultKind { Nak, Lose, Damage, Silent30, SilentForGood };
inline constexpr FaultKind kFaultKinds[] = {FaultKind::Nak, FaultKind::Lose, FaultKind::Damage, FaultKind::Silent30,
                                            FaultKind::SilentForGood};
const char* FaultKindName(FaultKind kind);

// A device exchange of the procedure: a frame other than the update cycle's polls.
struct Exchange {
  int index = 0;
  std::string request;  // "K", "E227", "F201=252.5 lbf"
  std::int64_t atMs = 0;
  int stage = 0;
  std::string member;  // the host call it was part of; empty for the procedure's own
};

using Results = std::vector<std::pair<std::string, double>>;

// What a healthy run shows and leaves.
struct Recording {
  std::vector<std::string> frames;  // every host frame with its time: "1234 C"
  std::vector<Exchange> exchanges;
  std::vector<int> stages;  // the test stages in the order they were entered
  std::string trace;
  std::string settings;
  Results results;
  std::int64_t durationMs = 0;
  int firstFaulted = 0;  // the first exchange the matrix faults
};

struct CaseOutcome {
  Exchange exchange;
  std::vector<std::string> failures;  // each "I<n> <what>"
};

// The update cycle's polls, which the matrix does not count as the procedure's own.
bool IsPoll(const std::string& request);

// Runs the procedure healthily.
Recording RecordHealthy(const Procedure& procedure);
// Runs it with exchange `index` of its healthy run faulted.
CaseOutcome RunFaulted(const Procedure& procedure, const Recording& healthy, int index, FaultKind kind);

// Text forms, for the child processes' answers and the recorded healthy runs.
std::string ToText(const Recording& r);
Recording RecordingFromText(const std::string& text);
std::string ToText(const CaseOutcome& c);
CaseOutcome OutcomeFromText(const std::string& text);

}  // namespace quorlex::faults
