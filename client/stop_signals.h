#pragma once

#include <signal.h>

#include <QDBusConnection>

#include "client/maha_instance.h"

namespace quorlex::client {

// SIGINT and SIGTERM: the operator's Ctrl-C and a polite kill.
sigset_t StopSignals();

// SIGTSTP and SIGCONT: the terminal's Ctrl-Z and the shell's continue after it.
sigset_t JobSignals();

// Connects to the bus so that the connection's thread never takes SIGINT, SIGTERM,
// SIGTSTP or SIGCONT: were it to, the first two would end the process at once, even
// while a job is ending cleanly, and Ctrl-Z would stop it with the terminal as the
// program had set it. Its thread keeps the signal mask it started with.
QDBusConnection ConnectKeepingSignalsOffItsThread(const BusChoice& choice);

// From here SIGINT and SIGTERM are taken only by Interrupted.
void HoldStopSignals();

// Waits up to ms for SIGINT or SIGTERM (held by HoldStopSignals); true when one came.
bool Interrupted(int ms);

// Whether Interrupted has taken a stop signal since the program started: a loop that
// waits in Interrupted inside another sees the signal its inner wait took.
bool StopAsked();

// While it lives, Ctrl-Z and SIGCONT wait for Take instead of acting at once, so that a
// program that set the terminal's modes gives them back before it stops and sets them
// again once it goes on. Holds nothing where SIGTSTP is ignored (a shell without job
// control started the program). On its end a Ctrl-Z that came meanwhile stops the
// process.
class HeldJobSignals {
 public:
  enum class Taken { None, StopAsked, Continued };

  HeldJobSignals();
  ~HeldJobSignals();
  HeldJobSignals(const HeldJobSignals&) = delete;
  HeldJobSignals& operator=(const HeldJobSignals&) = delete;

  // The held signal that came, without waiting.
  Taken Take();
  // Stops the process as Ctrl-Z does; returns once it has been continued (at once in
  // a process group no shell looks after, where the system drops the stop).
  void Stop();

 private:
  bool held_ = false;
  sigset_t before_{};
};

}  // namespace quorlex::client
