#include "client/lifts_command.h"

#include <unistd.h>

#include <chrono>

#include "client/refusal_cause.h"
#include "client/stop_signals.h"
#include "client/terminal_question.h"

namespace quorlex::client {
namespace {

// How long the lifts may take to report their new place.
constexpr auto kMoveWait = std::chrono::seconds(15);
constexpr int kPollMs = 100;

}  // namespace

int MoveLifts(clsMahaInterface& maha, bool up, bool yes, std::ostream& out, std::ostream& err) {
  const std::string member = up ? "RaiseLifts" : "LowerLifts";
  if (up && !yes) {
    if (isatty(STDIN_FILENO) == 0) {
      err << "quorlexctl: lifts up asks before it raises, and there is no terminal to ask on: give --yes to raise "
             "without asking\n";
      return 1;
    }
    if (AskOnTerminal("Raise the lifts? The rolls must be at rest and nobody beside the lifts.", err) != Answer::Yes) {
      err << "quorlexctl: the lifts were not moved\n";
      return 1;
    }
  }
  const std::int32_t status = up ? maha.RaiseLifts(true, false) : maha.LowerLifts(true, false);
  if (status != 0) {
    std::string reason = member + " was refused: " + maha.ErrorConstantToString(status);
    if (const std::string cause = RefusalCause(maha); !cause.empty()) reason += ", because " + cause;
    err << "quorlexctl: " << reason << "\n";
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  // The lifts move on the controller's own: a stop asked for ends only the waiting.
  while (maha.LiftStatus() != up) {
    if (std::chrono::steady_clock::now() - start > kMoveWait || Interrupted(kPollMs)) {
      err << "quorlexctl: " << member << " was accepted, but the lifts do not report " << (up ? "up" : "down")
          << " yet\n";
      return 1;
    }
  }
  out << "The lifts are " << (up ? "up" : "down") << "\n";
  return 0;
}

}  // namespace quorlex::client
