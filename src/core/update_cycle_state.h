#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace quorlex {

class ProcessContext;

// A procedure's tick, given by the update cycle after each completed exchange.
using ProcedureTick = std::function<void(ProcessContext& ctx)>;

// The update cycle's own work record: where the state machine and the poll rotation
// stand, and the pacing of the rotation.
struct UpdateCycleState {
  // 1 send the next poll, 2 wait for the transaction in flight, 3 run the procedures;
  // anything else restarts the machine on the next tick.
  std::int32_t UpdatePhase = 999;
  std::int16_t PollStep = 0;
  std::int16_t PollSubStep = 0;
  bool CommandInProgress = false;
  // The transaction in flight is a procedure's command, whose status the procedure
  // reads on its next tick.
  bool ProcedureCommandInFlight = false;
  std::int32_t CycleStartTicks = 0;
  std::int32_t LastCycleElapsed = 0;
  // Tick count of the last "Get Status" the cycle sent without a send error.
  std::int32_t LastUpdateTicks = 0;

  // The ticks of the test procedures by CurTest (index 0: the test control's tick
  // while no test runs) and of the calibrations by ActiveCalibration; the test and
  // calibration modules fill them in.
  std::array<ProcedureTick, 7> TestTicks{};
  std::array<ProcedureTick, 3> CalibrationTicks{};
};

// Process start: the last update lies 10 s back (at the start tick while the counter
// has not passed 10 s), and the test time counts from the start.
void SetReadingsStartValues(ProcessContext& ctx, std::int32_t startTick);

}  // namespace quorlex
