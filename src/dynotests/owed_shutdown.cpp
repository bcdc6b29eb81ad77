/*
 * Sends the shutdown that an ended test still owes, one step of PutDyneToSleep per call while
 * readings arrive. When they have stopped, each call rewinds the sequence instead and at most
 * writes a timed log notice. ShutdownOwed gates all of it and stays set until PDTS_CS reads
 * completed, so the sequence carries on from call to call.
 */
#include "dynotests/owed_shutdown.h"

#include <string>

#include "core/enumerations.h"
#include "core/process_context.h"
#include "core/tick_count.h"
#include "dynotests/procedure_tick.h"
#include "dynotests/put_dyne_to_sleep.h"
#include "readings/readings_age.h"

namespace quorlex {

namespace {
constexpr std::int32_t kNoticeEveryMs = 60000;
}  // namespace

void PerformOwedShutdown(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  t.ProcCmdIssued = false;
  if (!t.ShutdownOwed) return;
  const std::int32_t now = ctx.platform.TickCount();
  if (ReadingsStopped(ctx)) {
    // Whatever went out before the silence goes again, from the first step.
    BeginPutDyneToSleep(ctx);
    t.CheckedCommand = {};
    if (TicksSince(now, t.OwedNoticeTicks) >= kNoticeEveryMs) {
      t.OwedNoticeTicks = now;
      ctx.log.WriteLog("The controller does not answer: the drive motor and the regulator may still be on; "
                       "the shutdown is sent as soon as it answers");
    }
    return;
  }
  PutDyneToSleep(ctx);
  // Tested right after the step, so the call that completes the sequence also ends the debt.
  if (t.PDTS_CS == gQEDRALTCSICompleted) {
    t.ShutdownOwed = false;
    ctx.log.WriteLog("The owed shutdown has gone through: the drive motor and the regulator are off");
  }
}

}  // namespace quorlex
