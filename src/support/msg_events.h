#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorlex {

class Platform;

// Waits that keep the one thread's events flowing: timers, serial events and host
// calls all run inside them.
class MsgEvents {
 public:
  explicit MsgEvents(Platform& platform);
  ~MsgEvents();

  enum : std::int32_t { WaitObject0 = 0, WaitTimeout = 258, WaitDeadlinePassed = 1 };

  void DoMsgEvents();
  // Returns 0 when hEvent was signalled, 258 when the platform wait timed out, 1 when
  // the deadline had passed; -1 stands for the empty result of a zero-time call.
  std::int32_t MsgWaitEvent(std::int32_t& hEvent, std::int32_t& Milliseconds);
  std::int32_t CreateEvent(bool ManualReset, bool InitialState, const std::string* EventName);
  void SetEvent(std::int32_t hEvent);
  void ResetEvent(std::int32_t hEvent);
  void CloseHandle(std::int32_t hHandle);

  std::int32_t EventHandle = 0;
  std::int32_t WaitingOn = 0;

 private:
  struct EventObject {
    bool manualReset = false;
    bool signalled = false;
  };
  // Takes the signal of an event that is set, as a satisfied wait does.
  bool ConsumeSignal(std::int32_t hEvent);

  Platform& platform_;
  std::map<std::int32_t, EventObject> events_;
  std::int32_t nextHandle_ = 0x100;
};

// Waits Milliseconds while dispatching events, then lets pending events run.
void WaitWithMessages(MsgEvents& events, std::int32_t Milliseconds);

}  // namespace quorlex
