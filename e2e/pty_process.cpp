#include "pty_process.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace quorlex::e2e {

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv)
    : child_(program, args, extraEnv, [this] {
        winsize size{40, 100, 0, 0};
        return forkpty(&master_, nullptr, nullptr, &size);
      }) {
  if (child_.Pid() > 0) reader_ = std::thread([this] { Read(); });
}

PtyProcess::~PtyProcess() {
  child_.End();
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
  const std::optional<int> code = child_.WaitExit(timeoutMs);
  // What it wrote last is on the screen, too: the terminal reads to the end, where
  // the program's side closed.
  if (code && reader_.joinable()) reader_.join();
  return code;
}

}  // namespace quorlex::e2e
