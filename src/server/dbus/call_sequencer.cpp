#include "server/dbus/call_sequencer.h"

#include <algorithm>

namespace quorlex::dbus {

CallSequencer::CallSequencer(BusyDepth& busy, std::function<void()> startSoon)
    : busy_(busy), startSoon_(std::move(startSoon)) {
  busy_.SetOnUnwound([this] {
    if (!turns_.empty() && !running_) startSoon_();
  });
}

CallSequencer::~CallSequencer() { busy_.SetOnUnwound({}); }

void CallSequencer::Enqueue(std::function<void()> task) { Keep(std::string(), std::move(task)); }

bool CallSequencer::Enqueue(const std::string& peer, std::function<void()> task) {
  auto it = waiting_.find(peer);
  if (it != waiting_.end() && it->second.size() >= kMaxWaitingPerPeer) return false;
  Keep(peer, std::move(task));
  return true;
}

void CallSequencer::Keep(const std::string& peer, std::function<void()> task) {
  std::deque<std::function<void()>>& queue = waiting_[peer];
  if (queue.empty()) turns_.push_back(peer);
  queue.push_back(std::move(task));
  if (MayStart()) startSoon_();
}

void CallSequencer::Drop(const std::string& peer) {
  if (waiting_.erase(peer) == 0) return;
  turns_.erase(std::remove(turns_.begin(), turns_.end(), peer), turns_.end());
}

void CallSequencer::RunPending() {
  if (!MayStart()) return;
  running_ = true;
  while (!turns_.empty()) {
    const std::string peer = std::move(turns_.front());
    turns_.pop_front();
    auto it = waiting_.find(peer);
    std::function<void()> next = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) {
      waiting_.erase(it);
    } else {
      turns_.push_back(peer);
    }
    next();
  }
  running_ = false;
}

}  // namespace quorlex::dbus
