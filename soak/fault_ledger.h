#pragma once

#include <cstdint>
#include <vector>

#include "platform/virtual/virtual_platform.h"
#include "sim/virtual_device.h"

namespace quorlex::soak {

// Sits on the line in front of the simulated controller and keeps the books of the
// faults the controller injects: for each of the host's transactions, which of its
// replies were lost or damaged, and so which transactions the host had to give up. A
// transaction may send its frame three times and ask for a damaged reply again twice
// per send; the host is seen to resend (the same frame after a lost reply) and to ask
// again (a NAK after a damaged one) on the line itself.
class FaultLedger : public SerialPeer {
 public:
  FaultLedger(VirtualPlatform& platform, sim::VirtualDevice& device);
  ~FaultLedger() override;
  FaultLedger(const FaultLedger&) = delete;
  FaultLedger& operator=(const FaultLedger&) = delete;

  void OnHostBytes(const std::vector<std::uint8_t>& bytes) override;

  struct Books {
    std::uint64_t frames = 0;           // command frames the host sent, resends included
    std::uint64_t lost = 0;             // replies the controller did not send
    std::uint64_t damaged = 0;          // data replies sent with a wrong checksum
    std::uint64_t resends = 0;          // the host's frame again after a lost reply
    std::uint64_t asksAgain = 0;        // the host's NAK after a damaged reply
    std::uint64_t timedOut = 0;         // transactions whose three sends all went unanswered
    std::uint64_t checksumFailed = 0;   // transactions whose reply came damaged three times in a send
    std::uint64_t abandoned = 0;        // transactions the host left before its tries were used up
    std::uint64_t strayNaks = 0;        // NAKs that answered no damaged reply
  };
  const Books& Count() const { return books_; }

  // The longest the host left the line quiet while watched (a stall of the cycle
  // shows as one); watching starts afresh at each call with true.
  void Watch(bool on);
  std::int64_t LongestQuietMicros() const { return longestQuiet_; }

 private:
  enum class Waiting { Nothing, Resend, AskAgain };
  // Books the fate of the reply the device just sent (or did not).
  void BookReply(std::uint64_t lostBefore, std::uint64_t damagedBefore);

  VirtualPlatform& platform_;
  sim::VirtualDevice& device_;
  Books books_;
  std::vector<std::uint8_t> frame_;
  Waiting waiting_ = Waiting::Nothing;
  int sends_ = 0;
  int damagedInSend_ = 0;
  bool watching_ = false;
  std::int64_t lastBytesAt_ = 0;
  std::int64_t longestQuiet_ = 0;
};

}  // namespace quorlex::soak
