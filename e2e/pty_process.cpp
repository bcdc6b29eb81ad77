#include "pty_process.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "child_process.h"

namespace quorlex::e2e {

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = MergedEnvironment(extraEnv);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  winsize size{40, 100, 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid_ > 0) reader_ = std::thread([this] { Read(); });
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !exit_) {
    kill(pid_, SIGKILL);
    WaitExit(5000);
  }
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (master_ >= 0) close(master_);
}

void PtyProcess::Type(const std::string& keys) {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void PtyProcess::Read() {
  pollfd p{master_, POLLIN, 0};
  while (!stop_) {
    if (poll(&p, 1, 20) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);
    // The terminal reports an error once the program has closed its side for good.
    if (n <= 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    output_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string PtyProcess::Output() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

termios PtyProcess::Settings() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

std::optional<int> PtyProcess::WaitExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exit_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // What it wrote last is on the screen, too: the terminal reads to the end, where
  // the program's side closed.
  if (exit_ && reader_.joinable()) reader_.join();
  return exit_;
}

}  // namespace quorlex::e2e
