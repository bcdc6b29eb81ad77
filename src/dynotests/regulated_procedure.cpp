#include "dynotests/regulated_procedure.h"

#include "core/process_context.h"
#include "dynotests/procedure_tick.h"
#include "dynotests/test_control.h"
#include "link/command_frames.h"
#include "core/enumerations.h"

namespace quorlex {

namespace {

constexpr std::int16_t kFinalStage = 999;
// After a device fault the procedure switches off what StopTest would have: one
// command per stage, regulator, augmented braking, belt compensation.
constexpr std::int16_t kFaultOffStages[] = {996, 997, 998};
constexpr std::int32_t kFaultOffCommands[] = {DyneCmd::RegulatorOff, DyneCmd::AugmentedBreakingOff,
                                              DyneCmd::BeltCompensationOff};

std::string RegulatedName(const TestControlState& t) {
  switch (t.CurTest) {
    case gQEDRATIConstantTarget:
      switch (t.ConstantTargetTestMode) {
        case gQEDRACTTMITorque: return "Constant Load";
        case gQEDRACTTMISpeed: return "Constant Speed";
        case gQEDRACTTMIPower: return "Constant Power";
        default: return "Constant";
      }
    case gQEDRATIASM: return "ASM";
    default: return "Vehicle Simulation";
  }
}

bool UsesBeltCompensation(const TestControlState& t) {
  return (t.CurTest == gQEDRATIConstantTarget && t.ConstantTargetTestMode == gQEDRACTTMISpeed) ||
         t.CurTest == gQEDRATIASM || t.CurTest == gQEDRATIVehSim;
}

// The regulator the test switches on; 0 for the manual mode, which has none.
std::int32_t Regulator(const TestControlState& t) {
  switch (t.CurTest) {
    case gQEDRATIConstantTarget:
      switch (t.ConstantTargetTestMode) {
        case gQEDRACTTMITorque: return DyneCmd::TorqueRegulatorOn;
        case gQEDRACTTMISpeed: return DyneCmd::SpeedRegulatorOn;
        case gQEDRACTTMIPower: return DyneCmd::ASMRegulatorOn;
        default: return 0;
      }
    case gQEDRATIASM: return DyneCmd::ASMRegulatorOn;
    default: return DyneCmd::DriveRegulatorOn;
  }
}

}  // namespace

void PerformRegulatedTest(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  t.ProcCmdIssued = false;
  if (t.AbortReq && !t.StopNoticed) {
    t.StopNoticed = true;
    // Stopped before its first stage: the closing banner still names this test.
    if (t.TestStage == 0) t.RegulatedTestName = RegulatedName(t);
    t.TestStage = t.FaultStop ? kFaultOffStages[0] : kFinalStage;
  } else if (!t.AbortReq && DyneError(ctx)) {
    t.AbortReq = true;
    t.FaultStop = true;
  }

  switch (t.TestStage) {
    case 0:
      t.StopNoticed = false;
      t.RegulatedTestName = RegulatedName(t);
      TraceTest(ctx, "**** Starting " + t.RegulatedTestName + " Test ****");
      if (UsesBeltCompensation(t) && !IssueProcedureCommand(ctx, DyneCmd::BeltCompensationOn)) return;
      t.TestStage = 1;
      return;
    case 1:
      // A poll lies between belt compensation and the regulator.
      t.TestStage = 2;
      return;
    case 2:
      if (const std::int32_t regulator = Regulator(t); regulator != 0 && !IssueProcedureCommand(ctx, regulator)) return;
      t.TestStage = kFinalStage;
      return;
    case 996:
    case 997:
    case 998:
      if (IssueProcedureCommand(ctx, kFaultOffCommands[t.TestStage - kFaultOffStages[0]])) ++t.TestStage;
      return;
    default:
      if (!t.StopNoticed) return;
      TraceTest(ctx, "**** " + t.RegulatedTestName + " Test Completed ****");
      t.LTCS = gQEDRALTCSICompleted;
      t.CurTest = gQEDRATINoTest;
      return;
  }
}

}  // namespace quorlex
