#include "support/name_without_case.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_folder.h"

namespace quorlex {
namespace {

TEST(ExistingPathWithoutCase, FindsTheEntryWhoseNameDiffersOnlyInCase) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::string asked;
    std::string found;
  };
  for (const Case& c : {
           Case{"exact name", {"Quorlex.INI", "QUORLEX.INI"}, "Quorlex.INI", "Quorlex.INI"},
           {"other case", {"QUORLEX.INI"}, "Quorlex.INI", "QUORLEX.INI"},
           {"first in byte order of several", {"quorlex.ini", "QUORLEX.ini"}, "Quorlex.INI", "QUORLEX.ini"},
           {"folder in another case", {"logs/"}, "LOGS", "logs"},
           {"no match keeps the name", {"Quorlex.INI.bak", "Quorlex"}, "Quorlex.INI", "Quorlex.INI"},
           {"dangling link counts as there", {"@Quorlex.INI", "quorlex.ini"}, "Quorlex.INI", "Quorlex.INI"},
       }) {
    TestFolder folder;
    for (const std::string& entry : c.entries) {
      if (entry.ends_with("/")) std::filesystem::create_directory(folder / entry);
      else if (entry.starts_with("@")) std::filesystem::create_symlink(folder / "nowhere", folder / entry.substr(1));
      else TestFolder::Write(folder / entry, "x");
    }
    EXPECT_EQ(ExistingPathWithoutCase(folder / c.asked), folder / c.found) << c.name;
  }
}

TEST(ExistingPathWithoutCase, MissingFolderKeepsThePath) {
  TestFolder folder;
  EXPECT_EQ(ExistingPathWithoutCase(folder / "none/Quorlex.INI"), folder / "none/Quorlex.INI");
}

}  // namespace
}  // namespace quorlex
