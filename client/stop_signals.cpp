#include "client/stop_signals.h"

#include <pthread.h>

#include <ctime>

namespace quorlex::client {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

QDBusConnection ConnectKeepingSignalsOffItsThread(const BusChoice& choice) {
  const sigset_t stop = StopSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stop, &before);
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
  timespec timeout{ms / 1000, (ms % 1000) * 1'000'000L};
  return sigtimedwait(&set, nullptr, &timeout) > 0;
}

}  // namespace quorlex::client
