#pragma once

#include <string>
#include <vector>

#include "soak/soak_lane.h"

namespace quorlex::soak {

// What a soak must show, one line per expectation it broke: the host's error counts
// equal to the transactions the injected faults made it give up, every injected fault
// answered by a resend, a NAK or a counted failure, no stall beyond the cycle's own
// limits, every job run and ended, and heap and descriptors as they were after hour 1.
std::vector<std::string> Faults(const SoakReport& report);

}  // namespace quorlex::soak
