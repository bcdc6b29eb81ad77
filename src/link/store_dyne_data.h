#pragma once

#include <cstdint>

namespace quorlex {

class ProcessContext;

// Files a completed "Get Test Values" (67), "Get Status" (68) or "Get Variable" (69)
// transaction: CurrentCommand is the code that was answered; the values come from
// ctx.variables and ctx.parser. Holds MahaReadingsLock while it writes.
void StoreDyneData(ProcessContext& ctx, std::int32_t CurrentCommand);

// Parasitic loss torque in ft·lb at SpeedMPH; a negative speed means the current roll
// speed, counted only while a regulated test runs. Raises RuntimeError 6 "Overflow"
// when the torque does not fit a Single.
float GetParasiticTorque(ProcessContext& ctx, float SpeedMPH);

}  // namespace quorlex
