#pragma once

// The update cycle's use of the serial line: the polls found in a recording of the
// line, and the rate achieved against the rate the cycle's own steps allow.

#include <cstdint>
#include <vector>

#include "line_record.h"

namespace quorlex::bench {

struct Poll {
  std::int64_t sentAt = 0;        // the frame's write
  std::int64_t replyDoneAt = -1;  // the call that took the reply's last byte; -1: none
  std::int64_t ackAt = -1;        // the host's ACK of the reply; -1: none
  std::size_t frameBytes = 0;
  std::size_t replyBytes = 0;
  char command = 0;
  bool retried = false;  // a NAK or a second write of the frame before the next poll
};

// Polls in order: each write of more than one byte is a frame (a write equal to the
// frame before it, before any reply was complete, is its resend); the reply is
// gathered the way the link ends a response.
std::vector<Poll> PollsFrom(const std::vector<LineEvent>& events);

struct LineModel {
  double frameByteMicros;  // host to device
  double replyByteMicros;  // device to host
  double latencyMicros;    // the device's think time before it replies
};

// Bits a byte takes on the line: start, data, parity when there is one, stop.
int BitsPerByte(int dataBits, bool parity, int stopBits);

// The shortest time from one poll's frame to the next under the cycle's steps: the
// frame and the reply on the line with the device's latency between them, noticed at
// the next 5 ms step of the reply wait, then the procedures' 10 ms step and the 10 ms
// step to the next send.
double IdealPollMicros(const Poll& poll, const LineModel& model);
// The same from the time the reply actually took.
double IdealPollMicrosAfterReply(const Poll& poll);

struct Efficiency {
  int rotations = 0;         // complete rotations measured
  int polls = 0;
  int disturbed = 0;         // rotations left out: a retry, a lost reply, not four polls
  double achievedPerSecond = 0;
  double idealPerSecond = 0;
  double ratio = 0;
  double replyExcessMicros = 0;  // mean reply time beyond the line model's
  // The server's own share: achieved against the ideal with each reply taken when it
  // actually came (the steps after it as above), so a late device does not count.
  double pacingRatio = 0;
  // Where the server's time goes, mean per poll: the ACK after the 5 ms step at which
  // the reply could first be seen, and the next frame after the two 10 ms steps that
  // follow the ACK.
  double ackLateMicros = 0;
  double nextFrameLateMicros = 0;
};

// Over the complete rotations (each begun by a "Get Test Values" poll): achieved polls
// per second against the ideal, where a rotation takes the sum of its polls' ideal
// times, or rotationMicros when that is longer (0: not paced).
Efficiency Measure(const std::vector<Poll>& polls, const LineModel& model, double rotationMicros);

// One command's polls, means over the clean ones (a reply, an ACK, no retry): where
// its replies fall against the 5 ms steps of the reply wait.
struct CommandTiming {
  char command = 0;
  int polls = 0;
  double replyBytes = 0;
  double modelledReplyMicros = 0;  // the line model's time from frame to the reply's end
  double replyMicros = 0;          // from the frame's write to the call that took the reply
  double ackMicros = 0;            // from the frame's write to the host's ACK
};

// Per command, in the order each first appears.
std::vector<CommandTiming> TimingsByCommand(const std::vector<Poll>& polls, const LineModel& model);

}  // namespace quorlex::bench
