#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorlex::e2e {

// A program started by a test, killed when the object goes. Standard error goes to
// stderrPath when one is given.
class ChildProcess {
 public:
  // Forks as fork() does, having set up in the child what it is to start with (its own
  // pipes, a terminal); the exec follows in the child.
  using Fork = std::function<pid_t()>;

  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {}, const std::string& stderrPath = {});
  // The program with this process's environment plus extraEnv, started through forkChild.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv, const Fork& forkChild);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit code when the process ends within timeoutMs (-signal when killed).
  std::optional<int> WaitExit(int timeoutMs);
  bool Running();
  void Kill(int signal);
  void Terminate();
  // Kills it unless it has ended, and reaps it.
  void End();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

// Polls until pred() holds or timeoutMs passed.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs);

}  // namespace quorlex::e2e
