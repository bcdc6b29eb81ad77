#pragma once

#include <ostream>

#include "maha_proxy.h"

namespace quorlex::client {

// The device information read at connection, the losses they give at 15 and 25 mph
// and the last completed coastdown: one rounded line each, with units, or one JSON
// object with stable lower-camel-case keys and the values as numbers, unrounded.
void PrintDeviceInformation(clsMahaInterface& maha, std::ostream& out, bool json);

}  // namespace quorlex::client
