#pragma once

#include <signal.h>

#include <QDBusConnection>

#include "client/maha_instance.h"

namespace quorlex::client {

// SIGINT and SIGTERM: the operator's Ctrl-C and a polite kill.
sigset_t StopSignals();

// Connects to the bus so that the connection's thread never takes SIGINT or SIGTERM:
// were it to, they would end the process at once, even while a job is ending cleanly.
// Its thread keeps the signal mask it started with.
QDBusConnection ConnectKeepingSignalsOffItsThread(const BusChoice& choice);

// From here SIGINT and SIGTERM are taken only by Interrupted.
void HoldStopSignals();

// Waits up to ms for SIGINT or SIGTERM (held by HoldStopSignals); true when one came.
bool Interrupted(int ms);

}  // namespace quorlex::client
