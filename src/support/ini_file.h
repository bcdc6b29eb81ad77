#pragma once

#include <string>
#include <vector>

namespace quorlex {

// The Windows profile-file calls, on our own INI layer: section and key names match
// without case, blanks around names and values are trimmed, a value in a matching pair
// of single or double quotes loses them. A write replaces the first matching key in
// place, adds a new key at the end of its section and a new section at the end of the
// file, and creates the file; every other line stays byte for byte.

// Copies at most size-1 characters of the value (or of defaultValue when the key is
// missing) into out and returns the number copied.
int GetPrivateProfileString(const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::string& out, int size,
                            const std::string& path);

// A file larger than this is read as damaged: reads give their defaults and writes
// fail, so that a huge file costs neither time nor memory and stays as it is.
inline constexpr long long kMaxProfileFileBytes = 1 << 20;
// Whether path names a regular file larger than kMaxProfileFileBytes.
bool ProfileFileTooLarge(const std::string& path);

// Returns false when the file cannot be read or written. The new text replaces the file
// through a temporary file and a rename; where the folder takes no new file, or the
// temporary file could not get the file's owner, the file is overwritten in place.
// Owner, group and permissions stay. A symbolic link stays and its target is written,
// but only when the link and every link after it belong to root or to this user and
// the file it leads to lies in one of linkFolders (their links resolved): else the
// write fails, so that whoever may make a link cannot send the write elsewhere.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path, const std::vector<std::string>& linkFolders = {});

struct ProfileEntry {
  std::string section, key, value;
};
// Writes every entry as WritePrivateProfileString does, with one write of the file:
// all of them go in, or (false) none does and the file stays as it was.
bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path,
                                const std::vector<std::string>& linkFolders = {});

}  // namespace quorlex
