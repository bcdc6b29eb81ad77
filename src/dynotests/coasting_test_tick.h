#pragma once

#include <cstdint>

namespace quorlex {

class ProcessContext;

// The tick frame of the two tests that time the rolls' coast, the parasitic-loss test
// and the coastdown. They differ in their stages and in the texts that name them.
struct CoastingTest {
  // The routine, in the place of a run-time error: "modMain: " + Routine + " (" + stage + ")".
  const char* Routine;
  // The stage trace: StageTrace + old and new stage ("003->004") + the speed and the
  // pass, then the stop request, the aborted flag and this tick's fault check, each
  // after its label.
  const char* StageTrace;
  const char* AbortReqLabel;
  const char* AbortedLabel;
  const char* DyneErrorLabel;
  // Where a stop request sends a test short of its shutdown.
  std::int16_t FirstShutdownStage;
};

// One tick: ProcCmdIssued cleared, the end on a silent controller, the stop check, a
// change of stage traced, then the last pass's command again if it failed, or else
// `stage`. A run-time error becomes a stop request, logged under the test's place;
// false then.
bool CoastingTestTick(ProcessContext& ctx, const CoastingTest& test, bool& aborted, std::int16_t pass,
                      void (*stage)(ProcessContext&));

}  // namespace quorlex
