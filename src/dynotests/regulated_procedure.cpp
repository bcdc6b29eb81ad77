#include "dynotests/regulated_procedure.h"

#include <iterator>

#include "core/process_context.h"
#include "dynotests/procedure_tick.h"
#include "dynotests/test_control.h"
#include "link/command_frames.h"
#include "core/enumerations.h"

namespace quorlex {

namespace {

constexpr std::int16_t kFinalStage = 999;
// After a device fault the procedure switches off what StopTest would have, and after
// a StopTest whose commands failed it sends those again: one command per pass, in
// StopTest's order (regulator, augmented braking, belt compensation).
constexpr std::int16_t kSwitchOffStage = 996;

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
  if (EndOnStoppedReadings(ctx)) return;
  if (t.AbortReq && !t.StopNoticed) {
    t.StopNoticed = true;
    // A regulator command of the run still to be sent again is not.
    t.CheckedCommand = {};
    // Stopped before its first stage: the closing banner still names this test.
    if (t.TestStage == 0) t.RegulatedTestName = RegulatedName(t);
    t.TestStage = kFinalStage;
  } else if (!t.AbortReq && DyneError(ctx)) {
    t.AbortReq = true;
    t.FaultStop = true;
    t.RegulatedOffOwed = kAllStopTestCommands;
  }
  if (ReissueFailedCommand(ctx)) return;
  // StopTest's failures may come after the stop was noticed.
  if (t.StopNoticed && t.RegulatedOffOwed != 0) t.TestStage = kSwitchOffStage;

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
    case kSwitchOffStage:
      for (std::size_t i = 0; i < std::size(kStopTestCommands); ++i) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
        if ((t.RegulatedOffOwed & bit) == 0) continue;
        if (!IssueProcedureCommand(ctx, kStopTestCommands[i])) return;
        t.RegulatedOffOwed = static_cast<std::uint8_t>(t.RegulatedOffOwed & ~bit);
        break;
      }
      if (t.RegulatedOffOwed == 0) t.TestStage = kFinalStage;
      return;
    default:
      if (!t.StopNoticed || t.StopCommandsRunning) return;
      // A stop on a device fault, or one whose commands failed, is no normal end.
      if (t.FaultStop || t.StopCommandFailed) {
        TraceTest(ctx, "**** " + t.RegulatedTestName + " Test Aborted ****");
        t.LTCS = gQEDRALTCSIAborted;
      } else {
        TraceTest(ctx, "**** " + t.RegulatedTestName + " Test Completed ****");
        t.LTCS = gQEDRALTCSICompleted;
      }
      t.CurTest = gQEDRATINoTest;
      return;
  }
}

}  // namespace quorlex
