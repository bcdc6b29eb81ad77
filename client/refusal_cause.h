#pragma once

#include <string>

#include "maha_proxy.h"

namespace quorlex::client {

// What in the machine's state keeps a test or calibration from starting, each cause with
// what clears it ("the lifts are up: lower them with quorlexctl lifts down"), read from
// the lifts, the drive motor, the fault bits, the rolls' speed and the running work;
// joined by "; ", empty when none is seen.
std::string RefusalCause(clsMahaInterface& maha);

}  // namespace quorlex::client
