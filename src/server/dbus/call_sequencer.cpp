#include "server/dbus/call_sequencer.h"

namespace quorlex::dbus {

CallSequencer::CallSequencer(BusyDepth& busy, std::function<void()> startSoon)
    : busy_(busy), startSoon_(std::move(startSoon)) {
  busy_.SetOnUnwound([this] {
    if (!pending_.empty() && !running_) startSoon_();
  });
}

CallSequencer::~CallSequencer() { busy_.SetOnUnwound({}); }

void CallSequencer::Enqueue(std::function<void()> task) {
  pending_.push_back(std::move(task));
  if (MayStart()) startSoon_();
}

void CallSequencer::RunPending() {
  if (!MayStart()) return;
  running_ = true;
  while (!pending_.empty()) {
    std::function<void()> next = std::move(pending_.front());
    pending_.pop_front();
    next();
  }
  running_ = false;
}

}  // namespace quorlex::dbus
