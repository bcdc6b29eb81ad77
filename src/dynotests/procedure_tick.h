#pragma once

#include <cstdint>
#include <string>

namespace quorlex {

class ProcessContext;

// What every test procedure's tick shares.

// Issues one device command from a procedure tick without waiting for it; the update
// cycle awaits it and then ticks the procedure again, whose next tick checks it and
// issues it again when it failed (ReissueFailedCommand). False when the port did not
// take it: nothing is then in flight for the cycle to wait for, and the procedure
// issues the command again on its next pass, as after a failed write.
bool IssueProcedureCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum = 0, float Value = 0.0f);

// A command whose failure its procedure handles itself (a stopwatch read, the
// calibrations' steps): it is not issued again.
bool IssueUncheckedCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum = 0, float Value = 0.0f);

// The check at the head of a tick: the command of the last pass, if its transaction
// failed, is issued again and the tick does nothing else. True when it was.
bool ReissueFailedCommand(ProcessContext& ctx);

// A test whose controller has stopped answering cannot be brought down by its stages:
// it ends Aborted at once, and its shutdown is owed until the controller answers again
// (PerformOwedShutdown). True when the test ended so.
bool EndOnStoppedReadings(ProcessContext& ctx);

// Ends the running test Aborted at once, saying `why` in the log, with its shutdown
// owed (PerformOwedShutdown).
void EndTestOwingShutdown(ProcessContext& ctx, const std::string& why);

// The stop check that opens each tick: a stop request not yet acted on sets `aborted`
// and sends a test short of its shutdown to `firstShutdownStage`; without a request a
// device fault becomes one, acted on next tick. Returns the fault check's result,
// false when it was not made.
bool NoticeStop(ProcessContext& ctx, bool& aborted, std::int16_t firstShutdownStage);

// Logs a line of a test's trace, under the test-procedure switch (DynTst).
void TraceTest(ProcessContext& ctx, const std::string& line);

// Opens the shutdown sequence that PutDyneToSleep then runs one step per call.
void BeginPutDyneToSleep(ProcessContext& ctx);

// The shutdown from its first step, owed to a controller that does not answer now: the
// update cycle runs it (PerformOwedShutdown) as soon as the controller answers.
void OweShutdown(ProcessContext& ctx);

}  // namespace quorlex
