#pragma once

namespace quorlex {

class ProcessContext;

// The update cycle's tick while no test runs: a shutdown owed by a test that ended on
// a silent controller (or by a StopTest whose commands failed) goes out, step by step
// and checked, as soon as the controller answers; while it does not, the log says so
// once a minute. StartTest is refused until it has gone through.
void PerformOwedShutdown(ProcessContext& ctx);

}  // namespace quorlex
