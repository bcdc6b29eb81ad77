#pragma once

#include <ostream>

#include "maha_proxy.h"

namespace quorlex::client {

// Shows the parasitic losses the server holds and, once the person confirms on the
// terminal (or yes), writes them into the controller with SaveCalibrationToFLASH.
// afterTest: a parasitic-loss test on this connection found them; otherwise they are
// the ones the connection read from the controller. 0 when written; 1 when not
// confirmed, refused, or there is no terminal to ask on (the reason goes to err).
int SaveLosses(clsMahaInterface& maha, bool yes, bool afterTest, std::ostream& out, std::ostream& err);

}  // namespace quorlex::client
