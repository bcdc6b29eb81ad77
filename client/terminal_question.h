#pragma once

#include <ostream>
#include <string>

namespace quorlex::client {

enum class Answer { Yes, No, Interrupted };

// A y/N question answered on the terminal: "y" or "yes" (any case) is yes; Ctrl-C or
// SIGTERM (held by the caller) gives Interrupted; anything else and the end of input
// is no. Asked on prompt in one piece, so that an answer typed early does not land
// inside it.
Answer AskOnTerminal(const std::string& question, std::ostream& prompt);

}  // namespace quorlex::client
