#include "dynotests/put_dyne_to_sleep.h"

#include <string>

#include "core/process_context.h"
#include "dynotests/procedure_tick.h"
#include "link/command_frames.h"
#include "link/variable_catalogue.h"
#include "core/enumerations.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr int kMotorOnBit = 15;
constexpr std::int16_t kLastStep = 12;
constexpr std::int16_t kSwitchesOffStep = 8;
// The brake target that brings the rolls to rest after a motor-driven test (ft·lb).
constexpr float kRestingTorqueTarget = 90.0f;
constexpr float kAtRestMPH = 0.5f;

bool MotorTest(std::int16_t test) {
  return test == gQEDRATIWarmup || test == gQEDRATIParasitics || test == gQEDRATICoastDown;
}

// Performs the step; false when the step stays where it is (or has moved itself), as
// it does when the port did not take its command.
bool PerformStep(ProcessContext& ctx, std::int16_t step) {
  TestControlState& t = ctx.testControl;
  switch (step) {
    case 0: return IssueProcedureCommand(ctx, DyneCmd::RegulatorOff);
    case 1:
      t.MotorOffStatusCount = ctx.store.StatusCount;
      return IssueProcedureCommand(ctx, DyneCmd::MotorOff);
    case 2:
      if (!ctx.AutoUpdateEnabled || !ctx.store.DyneStatusBits[kMotorOnBit]) return true;
      // A status taken after "Motor Off" went through that still shows the motor on:
      // it goes again.
      if (ctx.store.StatusCount != t.MotorOffStatusCount) {
        t.MotorOffStatusCount = ctx.store.StatusCount;
        IssueProcedureCommand(ctx, DyneCmd::MotorOff);
      }
      return false;
    case 3:
      if (!MotorTest(t.StartedTestIndex)) {
        t.PDTS_Step = kSwitchesOffStep;
        return false;
      }
      return IssueProcedureCommand(ctx, DyneCmd::WriteVariable, TORQUETARGET, kRestingTorqueTarget);
    case 4: return IssueProcedureCommand(ctx, DyneCmd::TorqueRegulatorOn);
    case 5:
      if (ctx.store.PrimarySpeedMPH >= kAtRestMPH) return false;
      return IssueProcedureCommand(ctx, DyneCmd::RegulatorOff);
    case 6: return true;
    case 7:
      return IssueProcedureCommand(ctx, DyneCmd::WriteVariable, TORQUETARGET, t.ConstantTargetTestTorqueTarget);
    case 8: return IssueProcedureCommand(ctx, DyneCmd::AugmentedBreakingOff);
    case 9: return IssueProcedureCommand(ctx, DyneCmd::StopWatch1Off);
    case 10: return IssueProcedureCommand(ctx, DyneCmd::StopWatch2Off);
    case 11: return IssueProcedureCommand(ctx, DyneCmd::BeltCompensationOff);
    default:
      t.PDTS_CS = gQEDRALTCSICompleted;
      return false;
  }
}

}  // namespace

void PutDyneToSleep(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  t.ProcCmdIssued = false;
  if (t.PDTS_CS == gQEDRALTCSICompleted || t.PDTS_Step < 0 || t.PDTS_Step > kLastStep) return;
  // The last step's command, when it failed, goes again before the next step.
  if (ReissueFailedCommand(ctx)) return;
  const std::int16_t step = t.PDTS_Step;
  try {
    if (PerformStep(ctx, step)) ++t.PDTS_Step;
  } catch (const RuntimeError& e) {
    // The step is repeated on the next call.
    const std::string label = std::to_string(1010 + 10 * step);
    ctx.log.LogError(e.Number(), e.Description(), "modMain: PutDyneToSleep (" + label + ")", 0);
  }
}

}  // namespace quorlex
