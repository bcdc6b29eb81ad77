/*
 * Rebuilds polls from a recording of the serial line and sets the time they took against a model
 * of the line and the cycle's fixed steps. PollsFrom comes first; Measure and TimingsByCommand
 * both work on its result. Measure drops a disturbed rotation whole, while TimingsByCommand judges
 * each poll alone. Times are microseconds on the recording's clock, and no state is kept between
 * calls.
 */
#include "line_efficiency.h"

#include <algorithm>
#include <cmath>

namespace quorlex::bench {

namespace {
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr double kReplyStepMicros = 5000;
constexpr double kStepsAfterReplyMicros = 2 * 10000;
}  // namespace

// Works on one open poll, the last in the list; gathering is true from its frame until its reply
// ends. A frame at 0, a batch A1$ taken at 12000 and an ACK at 15000 give replyDoneAt 12000, ackAt
// 15000 and three reply bytes.
std::vector<Poll> PollsFrom(const std::vector<LineEvent>& events) {
  std::vector<Poll> polls;
  std::vector<std::uint8_t> lastFrame;
  bool gathering = false;
  for (const LineEvent& e : events) {
    if (e.fromHost) {
      if (e.bytes.size() == 1) {
        if (e.bytes[0] == kAck && !polls.empty() && polls.back().ackAt < 0) polls.back().ackAt = e.micros;
        // A NAK asks for the reply again, so the count restarts and the next byte is judged as a
        // first byte.
        if (e.bytes[0] == kNak && !polls.empty()) {
          polls.back().retried = true;
          polls.back().replyBytes = 0;
          gathering = true;
        }
        continue;
      }
      // Once a reply is complete, the same bytes count as a new poll. A resend keeps the sentAt of
      // the first write.
      if (!polls.empty() && e.bytes == lastFrame && polls.back().replyDoneAt < 0) {
        polls.back().retried = true;
        polls.back().replyBytes = 0;
        gathering = true;
        continue;
      }
      Poll p;
      p.sentAt = e.micros;
      p.frameBytes = e.bytes.size();
      p.command = e.bytes.size() > 2 ? static_cast<char>(e.bytes[2]) : 0;
      polls.push_back(p);
      lastFrame = e.bytes;
      gathering = true;
      continue;
    }
    if (!gathering || polls.empty()) continue;
    Poll& p = polls.back();
    for (std::uint8_t b : e.bytes) {
      ++p.replyBytes;
      const bool first = p.replyBytes == 1;
      // A lone ACK or NAK is a whole reply, but only as the first byte; from the second byte on
      // only $ ends it. The time is that of the batch, and bytes after the end are dropped.
      if ((first && (b == kAck || b == kNak)) || (!first && b == '$')) {
        p.replyDoneAt = e.micros;
        gathering = false;
        break;
      }
    }
  }
  return polls;
}

int BitsPerByte(int dataBits, bool parity, int stopBits) { return 1 + dataBits + (parity ? 1 : 0) + stopBits; }

namespace {
// A reply after 12300 is seen at 15000, so the next frame can go at 35000; one after exactly 15000
// is also seen at 15000.
double StepsFrom(double replyTime) {
  return std::ceil(replyTime / kReplyStepMicros) * kReplyStepMicros + kStepsAfterReplyMicros;
}
double ModelledReplyMicros(const Poll& poll, const LineModel& model) {
  return static_cast<double>(poll.frameBytes) * model.frameByteMicros + model.latencyMicros +
         static_cast<double>(poll.replyBytes) * model.replyByteMicros;
}
}  // namespace

double IdealPollMicros(const Poll& poll, const LineModel& model) { return StepsFrom(ModelledReplyMicros(poll, model)); }

double IdealPollMicrosAfterReply(const Poll& poll) { return StepsFrom(static_cast<double>(poll.replyDoneAt - poll.sentAt)); }

Efficiency Measure(const std::vector<Poll>& polls, const LineModel& model, double rotationMicros) {
  Efficiency e;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < polls.size(); ++i) {
    if (polls[i].command == 'C') starts.push_back(i);
  }
  double achieved = 0;
  double ideal = 0;
  double idealAfterReplies = 0;
  double excess = 0;
  double ackLate = 0;
  double nextLate = 0;
  // The last C poll only closes the rotation before it, so fewer than two of them leave the result
  // at zero.
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    const std::size_t from = starts[k];
    const std::size_t to = starts[k + 1];
    bool clean = to - from == 4;
    double sum = 0;
    double sumAfterReplies = 0;
    double rotationExcess = 0;
    double rotationAckLate = 0;
    double rotationNextLate = 0;
    for (std::size_t i = from; i < to; ++i) {
      const Poll& p = polls[i];
      // The sums below may take in a time of -1, but they are discarded with the rotation.
      if (p.retried || p.replyDoneAt < 0 || p.ackAt < 0) clean = false;
      sum += IdealPollMicros(p, model);
      sumAfterReplies += IdealPollMicrosAfterReply(p);
      rotationExcess += static_cast<double>(p.replyDoneAt - p.sentAt) - ModelledReplyMicros(p, model);
      // Sent at 100000 with the reply at 112300, the reply is first seen at 115000, so an ACK at
      // 116000 is 1000 late.
      const double seenAt = static_cast<double>(p.sentAt) + StepsFrom(static_cast<double>(p.replyDoneAt - p.sentAt)) -
                            kStepsAfterReplyMicros;
      rotationAckLate += static_cast<double>(p.ackAt) - seenAt;
      rotationNextLate += static_cast<double>(polls[i + 1].sentAt - p.ackAt) - kStepsAfterReplyMicros;
    }
    if (!clean) {
      ++e.disturbed;
      continue;
    }
    ++e.rotations;
    e.polls += 4;
    achieved += static_cast<double>(polls[to].sentAt - polls[from].sentAt);
    // Four polls of 55000 make 220000; with rotationMicros at 1000000 the rotation counts as
    // 1000000.
    ideal += std::max(sum, rotationMicros);
    idealAfterReplies += std::max(sumAfterReplies, rotationMicros);
    excess += rotationExcess;
    ackLate += rotationAckLate;
    nextLate += rotationNextLate;
  }
  // Without a measured rotation the divisions below would be by zero.
  if (e.rotations == 0) return e;
  e.achievedPerSecond = e.polls / (achieved * 1e-6);
  e.idealPerSecond = e.polls / (ideal * 1e-6);
  e.ratio = e.achievedPerSecond / e.idealPerSecond;
  e.pacingRatio = idealAfterReplies / achieved;
  e.replyExcessMicros = excess / e.polls;
  e.ackLateMicros = ackLate / e.polls;
  e.nextFrameLateMicros = nextLate / e.polls;
  return e;
}

std::vector<CommandTiming> TimingsByCommand(const std::vector<Poll>& polls, const LineModel& model) {
  std::vector<CommandTiming> timings;
  for (const Poll& p : polls) {
    if (p.retried || p.replyDoneAt < 0 || p.ackAt < 0) continue;
    auto it = std::find_if(timings.begin(), timings.end(), [&](const CommandTiming& t) { return t.command == p.command; });
    if (it == timings.end()) it = timings.insert(timings.end(), CommandTiming{p.command});
    ++it->polls;
    it->replyBytes += static_cast<double>(p.replyBytes);
    it->modelledReplyMicros += ModelledReplyMicros(p, model);
    it->replyMicros += static_cast<double>(p.replyDoneAt - p.sentAt);
    it->ackMicros += static_cast<double>(p.ackAt - p.sentAt);
  }
  for (CommandTiming& t : timings) {
    t.replyBytes /= t.polls;
    t.modelledReplyMicros /= t.polls;
    t.replyMicros /= t.polls;
    t.ackMicros /= t.polls;
  }
  return timings;
}

}  // namespace quorlex::bench
