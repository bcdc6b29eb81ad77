#include "soak/fault_ledger.h"

#include <algorithm>

namespace quorlex::soak {

namespace {
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr int kSendsPerTransaction = 3;
constexpr int kDamagedPerSend = 3;
}  // namespace

FaultLedger::FaultLedger(VirtualPlatform& platform, sim::VirtualDevice& device)
    : platform_(platform), device_(device) {
  platform_.Line().Attach(this);
}

FaultLedger::~FaultLedger() { platform_.Line().Attach(&device_); }

void FaultLedger::Watch(bool on) {
  watching_ = on;
  lastBytesAt_ = platform_.NowMicros();
}

void FaultLedger::OnHostBytes(const std::vector<std::uint8_t>& bytes) {
  const std::int64_t now = platform_.NowMicros();
  if (watching_) longestQuiet_ = std::max(longestQuiet_, now - lastBytesAt_);
  lastBytesAt_ = now;
  const auto& injected = device_.Link().Count();
  const std::uint64_t lostBefore = injected.lost_replies;
  const std::uint64_t damagedBefore = injected.damaged_replies;
  const bool handshake = bytes.size() == 1 && (bytes[0] == kAck || bytes[0] == kNak);
  if (handshake && bytes[0] == kNak) {
    if (waiting_ == Waiting::AskAgain) {
      ++books_.asksAgain;
    } else {
      ++books_.strayNaks;
    }
  } else if (!handshake) {
    ++books_.frames;
    if (waiting_ == Waiting::Resend && bytes == frame_) {
      ++books_.resends;
      ++sends_;
      damagedInSend_ = 0;
    } else {
      if (waiting_ != Waiting::Nothing) ++books_.abandoned;
      frame_ = bytes;
      sends_ = 1;
      damagedInSend_ = 0;
    }
  }
  device_.OnHostBytes(bytes);
  if (handshake && bytes[0] == kAck) return;
  if (handshake && waiting_ != Waiting::AskAgain) return;
  BookReply(lostBefore, damagedBefore);
}

void FaultLedger::BookReply(std::uint64_t lostBefore, std::uint64_t damagedBefore) {
  const auto& injected = device_.Link().Count();
  waiting_ = Waiting::Nothing;
  if (injected.lost_replies > lostBefore) {
    ++books_.lost;
    if (sends_ >= kSendsPerTransaction) {
      ++books_.timedOut;
    } else {
      waiting_ = Waiting::Resend;
    }
  } else if (injected.damaged_replies > damagedBefore) {
    ++books_.damaged;
    if (++damagedInSend_ >= kDamagedPerSend) {
      ++books_.checksumFailed;
    } else {
      waiting_ = Waiting::AskAgain;
    }
  }
}

}  // namespace quorlex::soak
