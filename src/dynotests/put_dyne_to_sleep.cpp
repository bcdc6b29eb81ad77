#include "dynotests/put_dyne_to_sleep.h"

#include <string>

#include "core/process_context.h"
#include "dynotests/procedure_tick.h"
#include "link/command_frames.h"
#include "link/variable_catalogue.h"
#include "server/enumerations.h"
#include "support/runtime_error.h"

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

// Performs the step; false when the step stays where it is (or has moved itself).
bool PerformStep(ProcessContext& ctx, std::int16_t step) {
  TestControlState& t = ctx.testControl;
  switch (step) {
    case 0: IssueProcedureCommand(ctx, DyneCmd::RegulatorOff); return true;
    case 1: IssueProcedureCommand(ctx, DyneCmd::MotorOff); return true;
    case 2: return !ctx.AutoUpdateEnabled || !ctx.store.DyneStatusBits[kMotorOnBit];
    case 3:
      if (!MotorTest(t.StartedTestIndex)) {
        t.PDTS_Step = kSwitchesOffStep;
        return false;
      }
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, TORQUETARGET, kRestingTorqueTarget);
      return true;
    case 4: IssueProcedureCommand(ctx, DyneCmd::TorqueRegulatorOn); return true;
    case 5:
      if (ctx.store.PrimarySpeedMPH >= kAtRestMPH) return false;
      IssueProcedureCommand(ctx, DyneCmd::RegulatorOff);
      return true;
    case 6: return true;
    case 7:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, TORQUETARGET, t.ConstantTargetTestTorqueTarget);
      return true;
    case 8: IssueProcedureCommand(ctx, DyneCmd::AugmentedBreakingOff); return true;
    case 9: IssueProcedureCommand(ctx, DyneCmd::StopWatch1Off); return true;
    case 10: IssueProcedureCommand(ctx, DyneCmd::StopWatch2Off); return true;
    case 11: IssueProcedureCommand(ctx, DyneCmd::BeltCompensationOff); return true;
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
