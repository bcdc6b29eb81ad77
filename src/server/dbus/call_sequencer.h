#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "core/busy_depth.h"

namespace quorlex::dbus {

// Keeps host calls that can wait from running inside each other or inside the
// server's own synchronous work. A member that waits pumps the event loop, so further
// calls arrive while it runs; one that can wait too would then run nested and
// deadlock on the lock the outer one holds, and one arriving inside a transaction or
// an update-cycle tick would take the line in the middle of it (or end the object
// that tick uses). Such work is kept and run once the running work and every counted
// synchronous work have returned: each peer's in its arrival order, the peers in
// turn, so that one peer's many calls delay another's by one call at most.
class CallSequencer {
 public:
  // The most calls one peer may have waiting.
  static constexpr std::size_t kMaxWaitingPerPeer = 64;

  // startSoon asks for RunPending from the event loop, once the stack has unwound;
  // the sequencer calls it whenever kept work could start.
  CallSequencer(BusyDepth& busy, std::function<void()> startSoon);
  ~CallSequencer();
  CallSequencer(const CallSequencer&) = delete;
  CallSequencer& operator=(const CallSequencer&) = delete;

  // Keeps the server's own task behind its own tasks kept before it.
  void Enqueue(std::function<void()> task);
  // Keeps a peer's call behind that peer's earlier ones; false (nothing kept) when the
  // peer has kMaxWaitingPerPeer calls waiting already.
  bool Enqueue(const std::string& peer, std::function<void()> task);
  // Forgets the waiting calls of a peer that has left the bus.
  void Drop(const std::string& peer);
  // Runs the kept work one after the other, including work kept while it runs. Inside
  // running work, or while synchronous work is on the stack, it does nothing: that
  // work's caller goes on with the rest, or the start is asked for again once the
  // synchronous work has returned.
  void RunPending();
  bool Running() const { return running_; }

 private:
  bool MayStart() const { return !running_ && !busy_.Busy(); }
  void Keep(const std::string& peer, std::function<void()> task);

  BusyDepth& busy_;
  std::function<void()> startSoon_;
  // Each peer's waiting work (the server's own under the empty name, which no peer
  // has), and the peers with work in the order of their turns.
  std::map<std::string, std::deque<std::function<void()>>> waiting_;
  std::deque<std::string> turns_;
  bool running_ = false;
};

}  // namespace quorlex::dbus
