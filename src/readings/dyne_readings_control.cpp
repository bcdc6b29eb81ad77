#include "readings/dyne_readings_control.h"

#include "link/frm_comm.h"
#include "core/process_context.h"
#include "core/tick_count.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

constexpr int kLockWaitMs = 200;
// Measured on the tick counter, so that a clock change cannot stretch or cut the wait.
constexpr std::int32_t kCycleStopLimitMs = 20000;
constexpr int kResumeIntervalMs = 10;

void TraceClsCal(ProcessContext& ctx, const std::string& line) {
  if (ctx.log.ClsCal) ctx.log.WriteLog(line);
}

}  // namespace

void LetPendingMessagesRun(ProcessContext& ctx) { ctx.platform.Pump(1); }

void SuspendDyneReadings(ProcessContext& ctx) {
  if (!ctx.Connected) return;
  TraceClsCal(ctx, "SuspendDyneReadings-Waiting...");
  while (!ctx.semaphores.Wait(ctx.MahaInterfaceLock, kLockWaitMs)) LetPendingMessagesRun(ctx);
  Timer& timer = *ctx.comm->tmrUpdateReadings;
  TraceClsCal(ctx, "SuspendDyneReadings-TmrEnb:" + BoolText(timer.Enabled()));
  ctx.DyneReadingsSuspendRequest = true;
  const std::int32_t asked = ctx.platform.TickCount();
  auto waited = [&] { return TicksSince(ctx.platform.TickCount(), asked); };
  while (ctx.DyneReadingsBusy && waited() < kCycleStopLimitMs) LetPendingMessagesRun(ctx);
  timer.SetEnabled(false);
  if (waited() >= kCycleStopLimitMs) {
    TraceClsCal(ctx, "SuspendDyneReadings-Timeout waiting for DyneReadingsBusy to be False.");
  }
}

void ResumeDyneReadings(ProcessContext& ctx) {
  if (!ctx.Connected) return;
  ctx.DyneReadingsBusy = true;
  ctx.DyneReadingsSuspendRequest = false;
  Timer& timer = *ctx.comm->tmrUpdateReadings;
  timer.SetInterval(kResumeIntervalMs);
  timer.SetEnabled(true);
  TraceClsCal(ctx, "ResumeDyneReadings-TmrEnb:" + BoolText(timer.Enabled()));
  ctx.semaphores.Release(ctx.MahaInterfaceLock);
}

}  // namespace quorlex
