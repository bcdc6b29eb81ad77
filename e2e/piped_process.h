#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace quorlex::e2e {

// A program started by a test with its standard input and output on pipes, killed
// when the object goes.
class PipedProcess {
 public:
  PipedProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {});
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  void WriteLine(const std::string& line);
  // The next line of its output (without the newline); empty when none came within
  // timeoutMs or the output ended.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Reads lines until one contains text; returns that line.
  std::optional<std::string> ReadUntil(const std::string& text, int timeoutMs);

  std::optional<int> WaitExit(int timeoutMs) { return child_.WaitExit(timeoutMs); }
  bool Running() { return child_.Running(); }
  void Kill(int signal) { child_.Kill(signal); }
  pid_t Pid() const { return child_.Pid(); }

 private:
  // The pipes' ends come before the child, whose start sets them.
  int in_ = -1;
  int out_ = -1;
  ChildProcess child_;
  std::string buffered_;
};

}  // namespace quorlex::e2e
