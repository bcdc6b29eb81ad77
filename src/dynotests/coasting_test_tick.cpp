/*
 * Runs one tick of a coast-timing test around the caller's stage function, with the stage, stop
 * request and command flag shared through ctx.testControl. Stop checks come first, so a stop can
 * redirect the stage before any work is done.
 */
#include "dynotests/coasting_test_tick.h"

#include <string>

#include "core/process_context.h"
#include "dynotests/procedure_tick.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

bool CoastingTestTick(ProcessContext& ctx, const CoastingTest& test, bool& aborted, std::int16_t pass,
                      void (*stage)(ProcessContext&)) {
  TestControlState& t = ctx.testControl;
  try {
    t.ProcCmdIssued = false;
    if (EndOnStoppedReadings(ctx)) return true;
    const bool dyneError = NoticeStop(ctx, aborted, test.FirstShutdownStage);
    // Traced before the stage runs: a change made by NoticeStop shows in this tick, one made by
    // the stage itself in the next.
    if (t.TestStage != t.LastLoggedStage) {
      TraceTest(ctx, test.StageTrace + FormatNumber(t.LastLoggedStage, "000") + "->" +
                         FormatNumber(t.TestStage, "000") + "  Spd:" + FormatNumber(ctx.store.PrimarySpeedMPH, "00.0") +
                         "  Pas:" + FormatNumber(pass, "00") + test.AbortReqLabel + BoolText(t.AbortReq) +
                         test.AbortedLabel + BoolText(aborted) + test.DyneErrorLabel + BoolText(dyneError));
      t.LastLoggedStage = t.TestStage;
    }
    if (!ReissueFailedCommand(ctx)) stage(ctx);
    return true;
  } catch (const RuntimeError& e) {
    // Only requests the stop; NoticeStop acts on it next tick.
    t.AbortReq = true;
    ctx.log.LogError(e.Number(), e.Description(),
                     std::string("modMain: ") + test.Routine + " (" + std::to_string(t.TestStage) + ")", 0);
    return false;
  }
}

}  // namespace quorlex
