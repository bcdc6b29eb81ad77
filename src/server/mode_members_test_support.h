#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "server/object_test_support.h"

namespace quorlex::object_test {

// Requests other than the update cycle's polls.
inline std::vector<std::string> WithoutPolls(const std::vector<std::string>& requests) {
  static const std::vector<std::string> polls = {"C", "D", "E210", "E216", "E217", "E222", "E224", "E225", "E244"};
  std::vector<std::string> commands;
  for (const std::string& r : requests) {
    if (std::find(polls.begin(), polls.end(), r) == polls.end()) commands.push_back(r);
  }
  return commands;
}

// A connected object for the members that set and read the regulated tests' modes.
class ModeMembersTest : public DeviceTest {
 protected:
  void SetUp() override { ConnectQuietly(); }

  // What the controller was asked besides the update cycle's polls.
  std::vector<std::string> MemberCommands() const { return WithoutPolls(device.Commands()); }

  // The `count` lines of the last log entry whose first line is `first` (fewer when the
  // log ends sooner; none when no line is `first`).
  std::vector<std::string> EntryAt(const std::string& first, std::size_t count) const {
    const std::vector<std::string> lines = LogLines();
    for (std::size_t i = lines.size(); i-- > 0;) {
      if (lines[i] != first) continue;
      const std::size_t end = std::min(lines.size(), i + count);
      return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    return {};
  }
};

}  // namespace quorlex::object_test
