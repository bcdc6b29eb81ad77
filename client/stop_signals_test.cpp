#include "client/stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

namespace quorlex::client {
namespace {

using Taken = HeldJobSignals::Taken;

// Ignores SIGTSTP from its end on, so that no Ctrl-Z a failed test leaves pending can
// stop the test program once the signals are let through.
struct IgnoreCtrlZOnTheWayOut {
  ~IgnoreCtrlZOnTheWayOut() { signal(SIGTSTP, SIG_IGN); }
};

// Ctrl-Z (from the terminal, to the whole process) and the continue wait for Take,
// each once; nothing stops the process meanwhile.
TEST(HeldJobSignals, CtrlZAndTheContinueAreTakenOnceEach) {
  signal(SIGTSTP, SIG_DFL);
  HeldJobSignals held;
  const IgnoreCtrlZOnTheWayOut guard;
  EXPECT_EQ(held.Take(), Taken::None);
  kill(getpid(), SIGTSTP);
  EXPECT_EQ(held.Take(), Taken::StopAsked);
  EXPECT_EQ(held.Take(), Taken::None);
  kill(getpid(), SIGCONT);
  EXPECT_EQ(held.Take(), Taken::Continued);
  EXPECT_EQ(held.Take(), Taken::None);
}

// A program started with Ctrl-Z ignored (no job control) keeps it so: nothing is held.
TEST(HeldJobSignals, AnIgnoredCtrlZIsNotHeld) {
  signal(SIGTSTP, SIG_IGN);
  HeldJobSignals held;
  kill(getpid(), SIGTSTP);
  EXPECT_EQ(held.Take(), Taken::None);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGTSTP));
}

}  // namespace
}  // namespace quorlex::client
