#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/command_frames.h"

namespace quorlex {

class ProcessContext;

// Which test runs and how the last one ended: starting and stopping a test.

// Display name of a test index; "Unknown Test[n]'" for any other value.
std::string TestName(std::int32_t TestIndex);

// A device fault is reported: any of status bits 6, 7, 8 (motor fault), 12 or 13
// (motor over temperature) of the latest status.
bool DyneError(const ProcessContext& ctx);

// Starts a test: 0 accepted, 5 refused (a test, a shutdown or a calibration in
// progress, the motor on, the lifts raised or a device fault), 2 for an index that
// names no test, 200 when not connected. Only an accepted start changes anything.
std::int32_t StartTest(ProcessContext& ctx, std::int32_t TestIndex);

// The eight lines a refused start's trace entry carries, each opened by CR LF.
std::string StartRefusalConditions(const ProcessContext& ctx);

// What StopTest sends at once for a regulated test, in this order (bit i of
// RegulatedOffOwed stands for entry i); with no test running "Motor Off" follows.
inline constexpr std::int32_t kStopTestCommands[] = {DyneCmd::RegulatorOff, DyneCmd::AugmentedBreakingOff,
                                                     DyneCmd::BeltCompensationOff};
inline constexpr std::uint8_t kAllStopTestCommands = 0b111;

// Asks the running test to stop and returns the commands to send at once, in order:
// none for warm-up, parasitics and coastdown, whose procedures shut down themselves;
// regulator, augmented braking and belt compensation off for the regulated tests;
// those and the motor off with no test running.
std::vector<std::int32_t> StopTestCommands(ProcessContext& ctx);

// StopTest's commands have been sent; `failed` those that did not go through
// (`testRunning`: a test was running when it began). A regulated test sends them again
// and ends Aborted; with no test running the whole shutdown is owed until it goes
// through.
void StopTestCommandsDone(ProcessContext& ctx, bool testRunning, const std::vector<std::int32_t>& failed);

// What the host sees as the last completion status: the calibration's while one runs.
std::int16_t LastTestCompletionStatus(const ProcessContext& ctx);

}  // namespace quorlex
