/*
 * Takes stop and job-control signals synchronously: they are blocked in the thread's mask, stay
 * pending, and are collected with sigtimedwait instead of running a handler. HoldStopSignals has
 * to come before Interrupted is relied on, or a signal acts by its default between two waits.
 */
#include "client/stop_signals.h"

#include <pthread.h>

#include <ctime>

namespace quorlex::client {
namespace {

// Set once Interrupted has taken a stop signal.
bool stopAsked = false;

// The zero timeout makes this a poll; it also consumes the signal, so a second call finds none.
bool Pending(int signal) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  const timespec now{0, 0};
  return sigtimedwait(&one, nullptr, &now) == signal;
}

}  // namespace

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

sigset_t JobSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

QDBusConnection ConnectKeepingSignalsOffItsThread(const BusChoice& choice) {
  sigset_t kept = StopSignals();
  const sigset_t job = JobSignals();
  sigorset(&kept, &kept, &job);
  sigset_t before;
  // A new thread inherits its creator's mask, so the signals are blocked before connecting and the
  // caller's mask is put back afterwards.
  pthread_sigmask(SIG_BLOCK, &kept, &before);
  QDBusConnection bus = ConnectToBus(choice);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return bus;
}

void HoldStopSignals() {
  const sigset_t stop = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

bool Interrupted(int ms) {
  const sigset_t set = StopSignals();
  // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
  timespec timeout{ms / 1000, (ms % 1000) * 1'000'000L};
  const bool came = sigtimedwait(&set, nullptr, &timeout) > 0;
  stopAsked = stopAsked || came;
  return came;
}

bool StopAsked() { return stopAsked; }

HeldJobSignals::HeldJobSignals() {
  struct sigaction current{};
  if (sigaction(SIGTSTP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  const sigset_t job = JobSignals();
  held_ = pthread_sigmask(SIG_BLOCK, &job, &before_) == 0;
}

HeldJobSignals::~HeldJobSignals() {
  if (held_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

HeldJobSignals::Taken HeldJobSignals::Take() {
  if (!held_) return Taken::None;
  if (Pending(SIGTSTP)) return Taken::StopAsked;
  if (Pending(SIGCONT)) return Taken::Continued;
  return Taken::None;
}

void HeldJobSignals::Stop() {
  if (!held_) return;
  // Its default action stops the whole process the moment it is let through.
  raise(SIGTSTP);
  // The raised signal is pending while blocked. Unblocking delivers it, and this thread goes on to
  // the next line once continued, where blocking again returns later Ctrl-Zs to Take.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // The continue that ended this stop has been answered by returning.
  Pending(SIGCONT);
}

}  // namespace quorlex::client
