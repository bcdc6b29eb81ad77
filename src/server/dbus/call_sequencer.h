#pragma once

#include <deque>
#include <functional>

#include "core/busy_depth.h"

namespace quorlex::dbus {

// Keeps host calls that can wait from running inside each other or inside the
// server's own synchronous work. A member that waits pumps the event loop, so further
// calls arrive while it runs; one that can wait too would then run nested and
// deadlock on the lock the outer one holds, and one arriving inside a transaction or
// an update-cycle tick would take the line in the middle of it (or end the object
// that tick uses). Such work is kept and run, in arrival order, once the running work
// and every counted synchronous work have returned.
class CallSequencer {
 public:
  // startSoon asks for RunPending from the event loop, once the stack has unwound;
  // the sequencer calls it whenever kept work could start.
  CallSequencer(BusyDepth& busy, std::function<void()> startSoon);
  ~CallSequencer();
  CallSequencer(const CallSequencer&) = delete;
  CallSequencer& operator=(const CallSequencer&) = delete;

  // Keeps task behind the work kept before it.
  void Enqueue(std::function<void()> task);
  // Runs the kept work one after the other, including work kept while it runs. Inside
  // running work, or while synchronous work is on the stack, it does nothing: that
  // work's caller goes on with the rest, or the start is asked for again once the
  // synchronous work has returned.
  void RunPending();
  bool Running() const { return running_; }

 private:
  bool MayStart() const { return !running_ && !busy_.Busy(); }

  BusyDepth& busy_;
  std::function<void()> startSoon_;
  std::deque<std::function<void()>> pending_;
  bool running_ = false;
};

}  // namespace quorlex::dbus
