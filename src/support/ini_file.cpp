#include "support/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "support/ini_document.h"

namespace quorlex {

namespace {

// Closes the descriptor it holds.
struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

// The whole file; an empty text for a missing file, nullopt when it cannot be read, is
// larger than kMaxProfileFileBytes, or is no regular file (a pipe or a device would
// never end or never answer, and is not even opened: opening a device may act on it).
std::optional<std::string> ReadWholeFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode) || info.st_size > kMaxProfileFileBytes) return std::nullopt;
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd < 0) {
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (static_cast<long long>(text.size()) > kMaxProfileFileBytes) return std::nullopt;  // grew while read
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Read-only as the file attribute was: no write permission for us, or none at all
// (the latter also holds for a privileged user, who could write anyway).
bool IsReadOnly(const std::string& path, const struct stat& info) {
  return ::access(path.c_str(), W_OK) != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every link resolved; nullopt when it does not lead to anything.
std::optional<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string text = real;
  std::free(real);
  return text;
}

// Whether folder (resolved) is one of the folders or lies inside one.
bool InsideOneOf(const std::string& folder, const std::vector<std::string>& folders) {
  for (const std::string& allowed : folders) {
    std::optional<std::string> real = RealPath(allowed);
    if (!real) continue;
    if (folder == *real || folder.starts_with(*real == "/" ? *real : *real + "/")) return true;
  }
  return false;
}

// The file that path names once symbolic links in its last name are followed, even to
// a target that does not exist yet, so that a write changes the target and the link
// stays. A link is followed only when it is root's or this user's, and the file it
// leads to, named by its folder with every link resolved, lies in one of linkFolders;
// nullopt otherwise, and for a loop of links or a link that cannot be read.
std::optional<std::string> WriteTarget(const std::string& path, const std::vector<std::string>& linkFolders) {
  constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup
  std::string current = path;
  bool followed = false;
  for (int hop = 0;; ++hop) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0) {
      if (errno == ENOENT) break;  // nothing there yet
      return std::nullopt;
    }
    if (!S_ISLNK(link.st_mode)) break;
    if (hop == kMaxLinks || (link.st_uid != 0 && link.st_uid != ::geteuid())) return std::nullopt;
    char target[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) == sizeof target) return std::nullopt;
    std::string next(target, static_cast<size_t>(n));
    current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    followed = true;
  }
  if (!followed) return current;
  std::optional<std::string> folder = RealPath(FolderOf(current));
  if (!folder || !InsideOneOf(*folder, linkFolders)) return std::nullopt;
  return (*folder == "/" ? "" : *folder) + "/" + NameOf(current);
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

enum class Replaced {
  Done,
  Failed,         // the new text could not be written: the file is as it was
  NotHereInstead  // the folder takes no temporary file, or it could not get the file's owner
};

// Replaces the file with text through a temporary file in the same folder and a
// rename, so that a crash leaves either the old or the new settings, never a part.
// An existing file keeps its owner, group and permissions.
Replaced ReplaceFile(const std::string& path, const std::string& text, const std::optional<struct stat>& existing,
                     int folder_fd) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Replaced::NotHereInstead;
  Replaced result = Replaced::Done;
  if (existing) {
    struct stat own {};
    // Only a privileged user may give the file away; a file that would change its
    // owner or group is written in place instead.
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0 &&
        (::fstat(fd, &own) != 0 || own.st_uid != existing->st_uid || own.st_gid != existing->st_gid)) {
      result = Replaced::NotHereInstead;
    } else if (::fchmod(fd, existing->st_mode & 07777) != 0) {
      result = Replaced::Failed;
    }
  } else if (::fchmod(fd, NewFileMode()) != 0) {
    result = Replaced::Failed;
  }
  if (result == Replaced::Done && !(WriteAll(fd, text) && ::fsync(fd) == 0)) result = Replaced::Failed;
  if (::close(fd) != 0 && result == Replaced::Done) result = Replaced::Failed;
  // A rename the folder refuses (a sticky folder, a file mounted on its own) leaves the
  // old file whole, so it can still be written in place.
  if (result == Replaced::Done && ::rename(temp.c_str(), path.c_str()) != 0) {
    result = existing ? Replaced::NotHereInstead : Replaced::Failed;
  }
  if (result != Replaced::Done) {
    ::unlink(temp.c_str());
    return result;
  }
  if (folder_fd >= 0) ::fsync(folder_fd);
  return Replaced::Done;
}

// Overwrites the file's own bytes, for a folder that takes no new file: owner, group
// and permissions stay as they are.
bool WriteInPlace(const std::string& path, const std::string& text) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (file.fd < 0) return false;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The old bytes are overwritten as the new ones go in: on a full disk a write that
  // stopped half-way would leave neither file. The space is claimed first, so the write
  // cannot run out of it; where the file system cannot claim it, only text that fits
  // into the file's present size is written.
  if (::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) != 0 &&
      (errno != EOPNOTSUPP || static_cast<off_t>(text.size()) > info.st_size)) {
    return false;
  }
  return WriteAll(file.fd, text) && ::ftruncate(file.fd, static_cast<off_t>(text.size())) == 0 &&
         ::fsync(file.fd) == 0;
}

}  // namespace

int GetPrivateProfileString(const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::string& out, int size,
                            const std::string& path) {
  out.clear();
  if (size <= 0) return 0;
  std::optional<std::string> text = ReadWholeFile(path);
  std::optional<std::string> value;
  if (text) value = IniDocument(*text).Find(section, key);
  const std::string& source = value ? *value : defaultValue;
  out = source.substr(0, std::min(source.size(), static_cast<size_t>(size - 1)));
  return static_cast<int>(out.size());
}

bool ProfileFileTooLarge(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > kMaxProfileFileBytes;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path, const std::vector<std::string>& linkFolders) {
  return WritePrivateProfileStrings({ProfileEntry{section, key, value}}, path, linkFolders);
}

bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path,
                                const std::vector<std::string>& linkFolders) {
  for (const ProfileEntry& e : entries) {
    if (!IsWritableEntry(e.section, e.key, e.value)) return false;
  }
  std::optional<std::string> target = WriteTarget(path, linkFolders);
  if (!target) return false;

  std::string folder_path = FolderOf(*target);
  struct stat folder {};
  if (::stat(folder_path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
  // Writers of this file take turns, so that no update of another is lost: on the
  // folder, since a rename puts a new file in the old one's place; on the file itself
  // where the folder cannot be opened (the file can then only be written in place).
  Descriptor folder_lock(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Descriptor file_lock(folder_lock.fd < 0 ? ::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY) : -1);
  const int lock = folder_lock.fd >= 0 ? folder_lock.fd : file_lock.fd;
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return false;

  std::optional<struct stat> existing;
  struct stat info {};
  if (::lstat(target->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || IsReadOnly(*target, info)) return false;
    existing = info;
  } else if (errno != ENOENT) {
    return false;
  }
  std::optional<std::string> text = ReadWholeFile(*target);
  if (!text) return false;
  IniDocument document(*text);
  for (const ProfileEntry& e : entries) document.Set(e.section, e.key, e.value);
  std::string updated = document.Text();
  if (existing && updated == *text) return true;
  if (folder_lock.fd >= 0) {
    Replaced replaced = ReplaceFile(*target, updated, existing, folder_lock.fd);
    if (replaced != Replaced::NotHereInstead) return replaced == Replaced::Done;
  }
  return existing && WriteInPlace(*target, updated);
}

}  // namespace quorlex
