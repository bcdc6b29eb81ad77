#include "support/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorlex {

namespace {

// What a name holds that is no log file of ours, or empty for a regular file of this
// user or of root.
std::string NotOurs(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "a symbolic link";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return "a file of user " + std::to_string(info.st_uid);
  return "";
}

}  // namespace

LogAppend AppendToLogFile(const std::string& path, const std::string& text) {
  // A name that holds something else is not even opened: opening a device may act on it.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (std::string reason = NotOurs(info); !reason.empty()) return {LogAppend::NotARegularFile, 0, reason};
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int error = errno;
    // Made in the moment between the look and the open.
    if (error == ELOOP) return {LogAppend::NotARegularFile, error, "a symbolic link"};
    if (error == ENXIO) return {LogAppend::NotARegularFile, error, "a FIFO"};
    if (error == EISDIR) return {LogAppend::NotARegularFile, error, "a folder"};
    return {LogAppend::Failed, error, ""};
  }
  LogAppend result{LogAppend::Written, 0, ""};
  if (::fstat(fd, &info) != 0) {
    result = {LogAppend::Failed, errno, ""};
  } else if (std::string reason = NotOurs(info); !reason.empty()) {
    result = {LogAppend::NotARegularFile, 0, reason};
  } else {
    // One write per line where the system allows, so that servers sharing the file
    // interleave whole lines.
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result = {LogAppend::Failed, n < 0 ? errno : EIO, ""};
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (::close(fd) != 0 && result.outcome == LogAppend::Written) result = {LogAppend::Failed, errno, ""};
  return result;
}

}  // namespace quorlex
