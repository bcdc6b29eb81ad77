#pragma once

namespace quorlex {

class ProcessContext;

// Lets the events that are pending run (serial, timers, host calls), waiting at most
// a millisecond for one.
void LetPendingMessagesRun(ProcessContext& ctx);

// Takes MahaInterfaceLock and stops the update cycle once it has nothing in flight
// (waiting at most 20 s), so that a member can use the line. Nothing while not
// connected.
void SuspendDyneReadings(ProcessContext& ctx);

// Restarts the update cycle and gives MahaInterfaceLock back. Nothing while not
// connected.
void ResumeDyneReadings(ProcessContext& ctx);

}  // namespace quorlex
