/*
 * Gathers the reasons a start would be refused by asking the machine about one condition after
 * another. It doesn't stop at the first hit, so a person sees the causes found together and can
 * clear them in one go.
 */
#include "client/refusal_cause.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "client/running_work.h"

namespace quorlex::client {
namespace {

// The rolls count as at rest below this speed, as the server's lift interlock has it.
constexpr float kAtRestMph = 0.5f;

}  // namespace

std::string RefusalCause(clsMahaInterface& maha) {
  std::vector<std::string> causes;
  // RunningWork's text already starts with "the", so it can open the sentence as it is.
  if (const std::string running = RunningWork(maha); !running.empty()) {
    causes.push_back(running + " is running: wait for its end, or stop a test with quorlexctl call StopTest");
  }
  if (maha.LiftStatus()) causes.push_back("the lifts are up: lower them with quorlexctl lifts down");
  if (maha.WarmupMotorEnable()) causes.push_back("the drive motor is on: switch it off at the cabinet");
  if (maha.MotorFault()) causes.push_back("the drive motor reports a fault: clear it at the motor's drive");
  if (maha.MotorOverTemp()) causes.push_back("the drive motor is too hot: let it cool");
  if (maha.PAUIsOverTemp()) causes.push_back("the absorber is too hot: let it cool");
  // The sign is dropped for the test, so rolls turning backwards count too: -0.8 mph is reported,
  // 0.5 is not.
  if (const float speed = maha.PrimarySpeedMPH(); std::fabs(speed) > kAtRestMph) {
    char text[96];
    std::snprintf(text, sizeof text, "the rolls turn at %.1f mph: wait until they are at rest", double{speed});
    causes.emplace_back(text);
  }
  std::string joined;
  for (const std::string& c : causes) joined += (joined.empty() ? "" : "; ") + c;
  return joined;
}

}  // namespace quorlex::client
