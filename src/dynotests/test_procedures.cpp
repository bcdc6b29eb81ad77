/*
 * Ties each test index to the function that the update cycle runs for it; the three regulated
 * tests share one procedure.
 */
#include "dynotests/test_procedures.h"

#include "core/process_context.h"
#include "dynotests/coastdown.h"
#include "dynotests/owed_shutdown.h"
#include "dynotests/parasitics.h"
#include "dynotests/regulated_procedure.h"
#include "dynotests/warmup.h"
#include "core/enumerations.h"

namespace quorlex {

void InstallTestProcedures(ProcessContext& ctx) {
  std::array<ProcedureTick, 7>& ticks = ctx.cycle.TestTicks;
  // With no test running, this slot works off a shutdown that a failed StopTest left owed.
  ticks[gQEDRATINoTest] = PerformOwedShutdown;
  ticks[gQEDRATIWarmup] = PerformWarmup;
  ticks[gQEDRATIParasitics] = PerformParasitics;
  ticks[gQEDRATICoastDown] = PerformCoastdown;
  ticks[gQEDRATIConstantTarget] = PerformRegulatedTest;
  ticks[gQEDRATIASM] = PerformRegulatedTest;
  ticks[gQEDRATIVehSim] = PerformRegulatedTest;
}

}  // namespace quorlex
