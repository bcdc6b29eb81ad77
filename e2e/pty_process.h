#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace quorlex::e2e {

// A program started by a test on a pseudo-terminal of its own (its controlling
// terminal, for standard input, output and error), as a person at a terminal runs it;
// killed when the object goes. The terminal's screen reads all the program writes as
// it comes, as a real one does, so the program never waits for it.
class PtyProcess {
 public:
  PtyProcess(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {});
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Types on the terminal's keyboard.
  void Type(const std::string& keys);
  // Everything the program has written to the terminal so far.
  std::string Output();
  // The terminal's settings as they stand now.
  termios Settings() const;

  std::optional<int> WaitExit(int timeoutMs);
  pid_t Pid() const { return child_.Pid(); }

 private:
  void Read();

  // The terminal comes before the child, whose start opens it.
  int master_ = -1;
  ChildProcess child_;
  std::mutex mutex_;
  std::string output_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace quorlex::e2e
