#pragma once

#include <cstdint>
#include <string>

namespace quorlex {

class ProcessContext;

// What every test procedure's tick shares.

// Issues one device command from a procedure tick without waiting for it; the update
// cycle awaits it and then ticks the procedure again. False when the port did not take
// it: nothing is then in flight for the cycle to wait for, and the procedure issues the
// command again on its next pass, as after a failed write.
bool IssueProcedureCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum = 0, float Value = 0.0f);

// The stop check that opens each tick: a stop request not yet acted on sets `aborted`
// and sends a test short of its shutdown to `firstShutdownStage`; without a request a
// device fault becomes one, acted on next tick. Returns the fault check's result,
// false when it was not made.
bool NoticeStop(ProcessContext& ctx, bool& aborted, std::int16_t firstShutdownStage);

// Logs a line of a test's trace, under the test-procedure switch (DynTst).
void TraceTest(ProcessContext& ctx, const std::string& line);

// Opens the shutdown sequence that PutDyneToSleep then runs one step per call.
void BeginPutDyneToSleep(ProcessContext& ctx);

}  // namespace quorlex
