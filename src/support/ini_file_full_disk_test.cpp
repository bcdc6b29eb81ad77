#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/full_file_system_for_tests.h"
#include "support/ini_file.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

struct FullDiskCase {
  const char* name;
  const char* options;  // nr_inodes=3 leaves no inode for a temporary file: the write goes in place
  bool inPlace;
};

TEST(IniFileOnAFullDisk, AWriteThatDoesNotFitLeavesTheOldFileWhole) {
  for (const FullDiskCase& c : {FullDiskCase{"through a temporary file", "size=64k", false},
                                FullDiskCase{"in place", "size=64k,nr_inodes=3", true}}) {
    FullFileSystem disk(c.options);
    if (!disk.Mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs";
    const std::string file = disk.mountPoint + "/Quorlex.INI";
    const std::string old = "[LogControl]\nRawSetting=0\n[CommControl]\nZeroFillVariableNumber=True\n";
    TestFolder::Write(file, old);
    disk.Fill();
    // A value far longer than the free room the file's last block has.
    EXPECT_FALSE(WritePrivateProfileString("CoastdownResults", "Note", std::string(20000, 'x'), file)) << c.name;
    EXPECT_EQ(TestFolder::Read(file), old) << c.name;
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(disk.mountPoint)) entries.insert(entry.path().filename());
    EXPECT_EQ(entries, (std::set<std::string>{"Quorlex.INI", "filler"})) << c.name;
    // A change that fits into the file's own block goes in where it is written in place;
    // a new file finds no room.
    EXPECT_EQ(WritePrivateProfileString("LogControl", "RawSetting", "9", file), c.inPlace) << c.name;
    EXPECT_EQ(TestFolder::Read(file), c.inPlace ? "[LogControl]\nRawSetting=9\n[CommControl]\nZeroFillVariableNumber=True\n" : old)
        << c.name;
  }
}

}  // namespace
}  // namespace quorlex
