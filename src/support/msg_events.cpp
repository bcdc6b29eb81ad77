#include "support/msg_events.h"

#include <climits>

#include "platform/platform.h"

namespace quorlex {

bool MsgEvents::ConsumeSignal(std::int32_t hEvent) {
  auto it = events_.find(hEvent);
  if (it == events_.end() || !it->second.signalled) return false;
  if (!it->second.manualReset) it->second.signalled = false;
  return true;
}

MsgEvents::MsgEvents(Platform& platform) : platform_(platform) {
  EventHandle = CreateEvent(false, false, nullptr);
}

MsgEvents::~MsgEvents() {
  if (WaitingOn != 0 && WaitingOn != EventHandle) {
    SetEvent(WaitingOn);
    CloseHandle(WaitingOn);
  }
  CloseHandle(EventHandle);
}

void MsgEvents::DoMsgEvents() {
  if (ConsumeSignal(EventHandle)) {
    platform_.Pump(0);
    return;
  }
  platform_.Pump(10);
}

std::int32_t MsgEvents::MsgWaitEvent(std::int32_t& hEvent, std::int32_t& Milliseconds) {
  std::int32_t result = -1;
  bool hasDeadline = Milliseconds > 0;
  std::int64_t deadline = 0;
  if (hasDeadline) {
    // The original computes Milliseconds * 10000 in 32 bits.
    std::int32_t units = static_cast<std::int32_t>(static_cast<std::uint32_t>(Milliseconds) * 10000u);
    deadline = platform_.SystemTime100ns() + units;
  }
  WaitingOn = hEvent;
  for (;;) {
    int waitMs = INT_MAX;
    if (hasDeadline) {
      std::int64_t remaining = deadline - platform_.SystemTime100ns();
      if (static_cast<std::int32_t>(static_cast<std::uint32_t>(remaining)) < 0) {
        result = WaitDeadlinePassed;
        break;
      }
      waitMs = static_cast<int>((remaining + 5000) / 10000);
    }
    if (hEvent != 0 && ConsumeSignal(hEvent)) {
      result = WaitObject0;
      WaitingOn = 0;
      break;
    }
    if (platform_.Pump(waitMs)) continue;
    result = WaitTimeout;
    WaitingOn = 0;
    break;
  }
  return result;
}

std::int32_t MsgEvents::CreateEvent(bool ManualReset, bool InitialState, const std::string*) {
  // Names only matter across processes; every event here is the process's own.
  std::int32_t handle = nextHandle_++;
  events_[handle] = EventObject{ManualReset, InitialState};
  return handle;
}

void MsgEvents::SetEvent(std::int32_t hEvent) {
  auto it = events_.find(hEvent);
  if (it != events_.end()) it->second.signalled = true;
}

void MsgEvents::ResetEvent(std::int32_t hEvent) {
  auto it = events_.find(hEvent);
  if (it != events_.end()) it->second.signalled = false;
}

void MsgEvents::CloseHandle(std::int32_t hHandle) { events_.erase(hHandle); }

void WaitWithMessages(MsgEvents& events, std::int32_t Milliseconds) {
  std::int32_t noEvent = 0;
  events.MsgWaitEvent(noEvent, Milliseconds);
  events.DoMsgEvents();
}

}  // namespace quorlex
