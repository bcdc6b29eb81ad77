#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace quorlex::e2e {

namespace {

// This process's environment with the entries of extraEnv added, replacing those of
// the same names.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extraEnv) {
  auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extraEnv) replaced = replaced || name(x) == name(entry);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return env;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv, const std::string& stderrPath)
    : ChildProcess(program, args, extraEnv, [&stderrPath] {
        const pid_t pid = fork();
        if (pid == 0 && !stderrPath.empty()) {
          const int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          if (fd >= 0) dup2(fd, 2);
        }
        return pid;
      }) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv, const Fork& forkChild) {
  // Everything the exec needs is made before the fork: the child only execs.
  std::vector<std::string> env = MergedEnvironment(extraEnv);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = forkChild();
  if (pid_ == 0) {
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() { End(); }

void ChildProcess::End() {
  if (Running()) {
    kill(pid_, SIGKILL);
    WaitExit(5000);
  }
}

std::optional<int> ChildProcess::WaitExit(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exit_ && pid_ > 0) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      break;
    }
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit_;
}

bool ChildProcess::Running() { return pid_ > 0 && !WaitExit(0); }

void ChildProcess::Kill(int signal) {
  if (Running()) kill(pid_, signal);
}

void ChildProcess::Terminate() { Kill(SIGTERM); }

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace quorlex::e2e
