#include "sim/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "sim/console_commands.h"

namespace quorlex::sim {

namespace {
std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

PtyRunner::PtyRunner(SimConfig config, Options options)
    : options_(std::move(options)), controller_(config), link_(controller_, *this) {
  origin_ = Clock();
}

PtyRunner::~PtyRunner() {
  if (!options_.link_path.empty() && !slave_path_.empty()) ::unlink(options_.link_path.c_str());
  if (slave_keepalive_fd_ >= 0) ::close(slave_keepalive_fd_);
  if (master_fd_ >= 0) ::close(master_fd_);
}

std::int64_t PtyRunner::Clock() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() - origin_;
}

std::string PtyRunner::Open() {
  master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_fd_ < 0) throw SystemError("posix_openpt");
  if (::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0) throw SystemError("grantpt/unlockpt");
  const char* name = ::ptsname(master_fd_);
  if (name == nullptr) throw SystemError("ptsname");
  slave_path_ = name;
  // Holding the slave open keeps the master readable while no host has it open, and
  // lets us put the line into raw mode before a host arrives.
  slave_keepalive_fd_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_keepalive_fd_ < 0) throw SystemError("open " + slave_path_);
  termios tio{};
  if (::tcgetattr(slave_keepalive_fd_, &tio) != 0) throw SystemError("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(slave_keepalive_fd_, TCSANOW, &tio) != 0) throw SystemError("tcsetattr");
  if (!options_.link_path.empty()) {
    ::unlink(options_.link_path.c_str());
    if (::symlink(slave_path_.c_str(), options_.link_path.c_str()) != 0) {
      const std::string path = options_.link_path;
      options_.link_path.clear();
      throw SystemError("symlink " + path);
    }
  }
  controller_.StartClockAt(Clock());
  return slave_path_;
}

void PtyRunner::Transmit(std::vector<std::uint8_t> bytes, std::int64_t at_micros) {
  // The pty moves bytes at once; the controller's line does not.
  const std::int64_t line_micros =
      static_cast<std::int64_t>(bytes.size()) * 10'000'000LL / std::max(options_.baud, 1);
  std::int64_t at = at_micros + line_micros;
  if (!outgoing_.empty()) at = std::max(at, outgoing_.back().at);
  outgoing_.push_back({at, std::move(bytes)});
}

bool PtyRunner::RaiseLineError(int) { return false; }

void PtyRunner::FlushDue(std::int64_t now) {
  while (!outgoing_.empty() && outgoing_.front().at <= now) {
    const std::vector<std::uint8_t>& bytes = outgoing_.front().bytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // the pty is full: the rest is lost, as on a line nobody reads
      }
    }
    outgoing_.pop_front();
  }
}

void PtyRunner::ReadHost() {
  std::uint8_t buffer[512];
  for (;;) {
    const ssize_t n = ::read(master_fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    link_.OnHostBytes(std::vector<std::uint8_t>(buffer, buffer + n), Clock());
  }
}

PtyRunner::ConsoleState PtyRunner::ReadConsole(int fd, std::ostream& out) {
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ConsoleState::Open;
  if (n <= 0) return ConsoleState::Closed;
  console_buffer_.append(buffer, static_cast<std::size_t>(n));
  ConsoleCommands commands(controller_, link_);
  for (std::size_t eol; (eol = console_buffer_.find('\n')) != std::string::npos;) {
    const std::string line = console_buffer_.substr(0, eol);
    console_buffer_.erase(0, eol + 1);
    controller_.AdvanceTo(Clock());
    bool quit = false;
    out << commands.Execute(line, quit) << std::flush;
    if (quit) return ConsoleState::Quit;
  }
  return ConsoleState::Open;
}

void PtyRunner::Run(int console_fd, std::ostream& console_out, int stop_fd) {
  for (;;) {
    const std::int64_t now = Clock();
    controller_.AdvanceTo(now);
    FlushDue(now);
    std::int64_t wait = options_.tick_micros;
    if (!outgoing_.empty()) wait = std::min(wait, outgoing_.front().at - now);
    // A negative fd is skipped by poll.
    pollfd fds[3] = {{master_fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}, {console_fd, POLLIN, 0}};
    // Waited to the microsecond: a wait rounded up to the millisecond would make every
    // reply up to 1 ms later than the controller's latency.
    const std::int64_t micros = std::max<std::int64_t>(0, wait);
    const timespec timeout{static_cast<time_t>(micros / 1'000'000), static_cast<long>(micros % 1'000'000) * 1000};
    const int ready = ::ppoll(fds, 3, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) throw SystemError("poll");
    if (ready <= 0) continue;
    if (fds[0].revents & POLLIN) ReadHost();
    if (fds[1].revents & POLLIN) return;
    if (console_fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
      const ConsoleState state = ReadConsole(console_fd, console_out);
      if (state == ConsoleState::Quit) return;
      if (state == ConsoleState::Closed) console_fd = -1;
    }
  }
}

}  // namespace quorlex::sim
