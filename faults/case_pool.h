#pragma once

// Runs jobs in child processes, a few at a time: each case gets a fresh process, so a
// case that crashes or hangs is reported as such and cannot spoil the next.

#include <functional>
#include <string>
#include <vector>

namespace quorlex::faults {

struct JobResult {
  bool ok = false;      // the job ran to its end
  std::string text;     // what it answered
  std::string trouble;  // otherwise: how it ended
};

// In a job's child: gives `text` as the job's answer at once and ends the child (a job
// that finds itself stuck answers this way).
[[noreturn]] void AnswerAndExit(const std::string& text);

// Runs `job(i)` for i in [0, count) in up to `parallel` children at once; each child's
// answer is the string its job returns. A child still running after `wallSeconds` is
// killed. `done` hears how many have ended.
std::vector<JobResult> RunJobs(int count, int parallel, int wallSeconds, const std::function<std::string(int)>& job,
                               const std::function<void(int)>& done = {});

}  // namespace quorlex::faults
