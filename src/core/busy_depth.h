#pragma once

#include <functional>

namespace quorlex {

// Counts the synchronous work on the one thread's stack: a transaction waiting for its
// reply, a tick of the update cycle. Their waits let every event run, so a host call
// that can wait could otherwise start in the middle of them and use the line, the
// locks or the form they are using. Such calls start only with nothing counted here;
// the listener hears when the last counted work has returned.
class BusyDepth {
 public:
  // Counts its enclosing work for as long as it lives.
  class Scope {
   public:
    explicit Scope(BusyDepth& depth) : depth_(depth) { ++depth_.depth_; }
    ~Scope() {
      if (--depth_.depth_ == 0 && depth_.onUnwound_) depth_.onUnwound_();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    BusyDepth& depth_;
  };

  bool Busy() const { return depth_ > 0; }
  // Called each time the count falls back to 0; an empty function removes it.
  void SetOnUnwound(std::function<void()> listener) { onUnwound_ = std::move(listener); }

 private:
  int depth_ = 0;
  std::function<void()> onUnwound_;
};

}  // namespace quorlex
