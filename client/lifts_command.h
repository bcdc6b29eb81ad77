#pragma once

#include <ostream>

#include "maha_proxy.h"

namespace quorlex::client {

// Raises (after a y/N question on the terminal, or yes) or lowers the lifts through the
// server, whose interlock refuses a raise while the rolls turn or work runs, and waits
// up to a few seconds for the lifts to report where they went. 0 when they did; 1 when
// not confirmed, refused (with the cause read from the machine) or not seen to move.
int MoveLifts(clsMahaInterface& maha, bool up, bool yes, std::ostream& out, std::ostream& err);

}  // namespace quorlex::client
