/*
 * Lets a host start and stop tests and set the warm-up time. The rules for this live in the free
 * functions of the test control and warm-up code; the members call them, add the trace line and
 * hand back the error constant. StopTest is the exception: it sends the commands itself, with the
 * readings suspended, and then reports which of them failed.
 */
#include "core/process_context.h"
#include "dynotests/test_control.h"
#include "dynotests/warmup.h"
#include "link/transactions.h"
#include "readings/readings_lock.h"
#include "server/cls_maha_interface.h"
#include "readings/dyne_readings_control.h"
#include "core/error_text.h"
#include "core/member_trace.h"
#include "support/runtime.h"

namespace quorlex {

namespace {
constexpr int kMotorOnBit = 15;
}  // namespace

std::int32_t clsMahaInterface::CurTest() { return ctx_.testControl.CurTest; }

std::int32_t clsMahaInterface::LastTestCompletionStatus() { return quorlex::LastTestCompletionStatus(ctx_); }

std::int32_t clsMahaInterface::StartTest(std::int32_t TestIndex) {
  const std::int32_t result = quorlex::StartTest(ctx_, TestIndex);
  // Without a link the call leaves no trace at all, whatever index was given.
  if (result == gQEDRAErrNoLinkToDevice) return result;
  std::string entry = "StartTest(" + TestName(TestIndex) + ") - " + ErrorText(result);
  // An invalid index counts as a refusal too, so its entry carries the conditions as well.
  if (result != gQEDRAErrNoError) entry += StartRefusalConditions(ctx_);
  TraceMember(ctx_, entry);
  return result;
}

std::int32_t clsMahaInterface::StopTest() {
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  TraceMember(ctx_, "StopTest(" + TestName(ctx_.testControl.CurTest) + ")");
  // Taken before anything is sent, so StopTestCommandsDone learns what the stop found and not what
  // it left behind.
  const bool testRunning = ctx_.testControl.CurTest != gQEDRATINoTest;
  const std::vector<std::int32_t> commands = StopTestCommands(ctx_);
  std::int32_t result = gQEDRAErrNoError;
  // With nothing to send, the stop still succeeds and the readings are not interrupted.
  if (!commands.empty()) {
    if (testRunning) TraceMember(ctx_, "StopTest...");
    // Must be matched by ResumeDyneReadings; no return may come between the two, or the readings
    // would stay suspended.
    SuspendDyneReadings(ctx_);
    // Each command goes whatever became of the one before: everything is to be off.
    std::vector<std::int32_t> failed;
    for (std::int32_t command : commands) {
      if (InterfaceMahaCommand(ctx_, command, 0, 0.0f) != 0) failed.push_back(command);
    }
    ResumeDyneReadings(ctx_);
    // The machine may still be regulating: the host must know, and what failed goes again.
    if (!failed.empty()) result = gQEDRAErrCommError;
    StopTestCommandsDone(ctx_, testRunning, failed);
  }
  TraceMember(ctx_, "StopTest - " + ErrorText(result));
  return result;
}

std::int32_t clsMahaInterface::GetWarmupTestParameters() { return gQEDRAErrNoError; }

std::int32_t clsMahaInterface::SetWarmupTestParameters(float NewWarmupTimeSeconds) {
  const std::int32_t result = quorlex::SetWarmupTestParameters(ctx_, NewWarmupTimeSeconds);
  TraceMember(ctx_, "SetWarmupTestParameters[" + SingleText(NewWarmupTimeSeconds) + " seconds] - " + ErrorText(result));
  return result;
}

bool clsMahaInterface::WarmupMotorEnable() {
  // The bit is copied while the lock is held, so the result is the state at that moment and may be
  // outdated by the time the host sees it.
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.DyneStatusBits[kMotorOnBit]; });
}

float clsMahaInterface::WarmupTestTimeSeconds() { return static_cast<float>(ctx_.testControl.WarmupTestTimeSeconds); }

}  // namespace quorlex
