/*
 * Waits for an answer in short polls, so that a stop signal held by the caller is noticed within
 * about a tenth of a second.
 */
#include "client/terminal_question.h"

#include <poll.h>
#include <unistd.h>

#include <iostream>

#include "client/stop_signals.h"

namespace quorlex::client {

Answer AskOnTerminal(const std::string& question, std::ostream& prompt) {
  prompt << (question + " [y/N] ") << std::flush;
  while (true) {
    if (Interrupted(0)) {
      prompt << "\n";
      return Answer::Interrupted;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // Timeouts and poll errors both lead back to the signal check.
    if (poll(&in, 1, 100) <= 0) continue;
    std::string line;
    if (!std::getline(std::cin, line)) return Answer::No;
    return line == "y" || line == "Y" || line == "yes" || line == "YES" ? Answer::Yes : Answer::No;
  }
}

}  // namespace quorlex::client
