#include "support/ini_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_folder.h"

namespace quorlex {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string ReadKey(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& fallback = "<default>", int size = 200) {
  std::string out = "<untouched>";
  int n = GetPrivateProfileString(section, key, fallback, out, size, file);
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

struct ReadCase {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  const char* expected;
};

TEST(IniFileRead, FindsValuesWithTheProfileRules) {
  const std::string bytes("junk\x01\xff\x00zz\n[A]\nx=\x02\xfe\n", 19);
  const std::string long_line = "[A]\n" + std::string(100000, 'q') + "\nx=1\n";
  for (const ReadCase& c : {
           ReadCase{"plain", "[A]\nx=1\n", "A", "x", "1"},
           {"names without case", "[LogControl]\nRawSetting=64\n", "logcontrol", "RAWSETTING", "64"},
           {"blanks around names and values", "  [ A ]  \n\t x \t=  a b \t\n", "A", "x", "a b"},
           {"quotes removed", "[A]\nx=\" padded \"\n", "A", "x", " padded "},
           {"unmatched quote kept", "[A]\nx=\"open\n", "A", "x", "\"open"},
           {"one quote kept", "[A]\nx=\"\n", "A", "x", "\""},
           {"single quotes removed", "[LogControl]\nRawSetting='9'\n", "LogControl", "RawSetting", "9"},
           {"single quotes inside blanks removed", "[A]\nx = ' a ' \n", "A", "x", " a "},
           {"mixed quotes kept", "[A]\nx='9\"\n", "A", "x", "'9\""},
           {"one single quote kept", "[A]\nx='\n", "A", "x", "'"},
           {"only the outer pair removed", "[A]\nx=''\"\"''\n", "A", "x", "'\"\"'"},
           {"first of two keys", "[A]\nx=1\nx=2\n", "A", "x", "1"},
           {"key of another section", "[A]\nx=1\n[B]\ny=2\n", "B", "x", "<default>"},
           {"missing section", "[A]\nx=1\n", "C", "x", "<default>"},
           {"missing key", "[A]\nx=1\n", "A", "y", "<default>"},
           {"empty value", "[A]\nx=\n", "A", "x", ""},
           {"value with =", "[A]\nx=a=b\n", "A", "x", "a=b"},
           {"comment is no key", "[A]\n;x=1\nx=2\n", "A", "x", "2"},
           {"line without =", "[A]\nx\nx=3\n", "A", "x", "3"},
           {"CRLF", "[A]\r\nx=1\r\ny=2\r\n", "A", "x", "1"},
           {"no trailing newline", "[A]\nx=1", "A", "x", "1"},
           {"keys before any section", "x=1\n[A]\nx=2\n", "A", "x", "2"},
           {"empty file", "", "A", "x", "<default>"},
           {"binary bytes", bytes, "A", "x", "\x02\xfe"},
           {"over-long line", long_line, "A", "x", "1"},
           {"byte order mark before the first header", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "1"},
       }) {
    TestFolder folder;
    TestFolder::Write(folder / "s.ini", c.content);
    EXPECT_EQ(ReadKey(folder / "s.ini", c.section, c.key), c.expected) << c.name;
  }
}

TEST(IniFileRead, MissingFileGivesTheDefault) {
  TestFolder folder;
  EXPECT_EQ(ReadKey(folder / "none.ini", "A", "x"), "<default>");
  EXPECT_FALSE(std::filesystem::exists(folder / "none.ini"));
}

TEST(IniFileRead, PathThatIsNoRegularFileGivesTheDefault) {
  TestFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe.ini").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "dir.ini");
  EXPECT_EQ(ReadKey(folder / "pipe.ini", "A", "x"), "<default>");
  EXPECT_EQ(ReadKey(folder / "dir.ini", "A", "x"), "<default>");
  EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", folder / "pipe.ini"));
  EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", folder / "dir.ini"));
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe.ini"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "dir.ini"));
}

TEST(IniFileRead, CopiesAtMostSizeMinusOneCharacters) {
  TestFolder folder;
  TestFolder::Write(folder / "s.ini", "[A]\nx=abcdefgh\n");
  EXPECT_EQ(ReadKey(folder / "s.ini", "A", "x", "", 5), "abcd");
  EXPECT_EQ(ReadKey(folder / "s.ini", "A", "x", "", 1), "");
  EXPECT_EQ(ReadKey(folder / "s.ini", "A", "x", "", 0), "");
  EXPECT_EQ(ReadKey(folder / "s.ini", "A", "y", "0123456789", 4), "012");
}

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

TEST(IniFileWrite, EditsOnlyTheLineItChanges) {
  for (const WriteCase& c : {
           WriteCase{"empty file", "", "S", "K", "V", "[S]\nK=V\n"},
           {"replace in place", "[A]\nx=1\ny=2\n", "A", "x", "9", "[A]\nx=9\ny=2\n"},
           {"replace without case", "[a]\n  KEY = old  \nz=0\n", "A", "key", "new", "[a]\nkey=new\nz=0\n"},
           {"replace first of two", "[A]\nx=1\nx=2\n", "A", "x", "3", "[A]\nx=3\nx=2\n"},
           {"CRLF kept", "[A]\r\nx=1\r\ny=2\r\n", "A", "y", "7", "[A]\r\nx=1\r\ny=7\r\n"},
           {"new key after the last key", "[A]\nx=1\n\n; about B\n[B]\ny=2\n", "A", "z", "3",
            "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
           {"new key in a section without keys", "[A]\n\n[B]\n", "A", "x", "1", "[A]\nx=1\n\n[B]\n"},
           {"new key with CRLF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
           {"new key into a last line without newline", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
           {"new section at the end", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
           {"new section after a last line without newline", "[A]\r\nx=1", "B", "y", "2",
            "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
           {"last line ending in a carriage return", "[A]\nx=1\n[\r", "", "k", "v", "[A]\nx=1\n[\r\r\n[]\nk=v\n"},
           {"other lines byte for byte", std::string("\xef\xbb\xbfjunk\x01\n[A]\n noequals \nother = keep \nx=1\n", 42),
            "A", "x", "2", std::string("\xef\xbb\xbfjunk\x01\n[A]\n noequals \nother = keep \nx=2\n", 42)},
           {"byte order mark kept", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "y", "2", "\xEF\xBB\xBF[A]\r\nx=1\r\ny=2\r\n"},
           {"same value leaves the file as it is", "[A]\n x = 1 \n", "A", "x", "1", "[A]\nx=1\n"},
       }) {
    TestFolder folder;
    TestFolder::Write(folder / "s.ini", c.before);
    EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, folder / "s.ini")) << c.name;
    EXPECT_EQ(TestFolder::Read(folder / "s.ini"), c.after) << c.name;
  }
}

TEST(IniFileWrite, CreatesTheFileAndReadsBackWhatItWrote) {
  TestFolder folder;
  std::string file = folder / "Quorlex.INI";
  EXPECT_TRUE(WritePrivateProfileString("LogControl", "RawSetting", "0", file));
  EXPECT_TRUE(WritePrivateProfileString("CommControl", "ZeroFillVariableNumber", "True", file));
  EXPECT_TRUE(WritePrivateProfileString("LogControl", "Other", "x", file));
  EXPECT_EQ(TestFolder::Read(file), "[LogControl]\nRawSetting=0\nOther=x\n[CommControl]\nZeroFillVariableNumber=True\n");
  EXPECT_EQ(ReadKey(file, "commcontrol", "zerofillvariablenumber"), "True");
}

TEST(IniFileWrite, SeveralEntriesGoInTogetherOrNotAtAll) {
  TestFolder folder;
  const std::string file = folder / "Quorlex.INI";
  TestFolder::Write(file, "[A]\nx=1\n");
  EXPECT_TRUE(WritePrivateProfileStrings({{"A", "x", "2"}, {"B", "y", "3"}, {"A", "z", "4"}}, file));
  EXPECT_EQ(TestFolder::Read(file), "[A]\nx=2\nz=4\n[B]\ny=3\n");
  EXPECT_FALSE(WritePrivateProfileStrings({{"A", "x", "5"}, {"B", "y", "two\nlines"}}, file));
  EXPECT_EQ(TestFolder::Read(file), "[A]\nx=2\nz=4\n[B]\ny=3\n") << "one entry it cannot write keeps out the rest";
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  return names;
}

TEST(IniFileWrite, ReplacesTheFileWholeAndKeepsItsPermissions) {
  TestFolder folder;
  std::string file = folder / "s.ini";
  TestFolder::Write(file, "[A]\nx=1\n");
  ::chmod(file.c_str(), 0640);
  EXPECT_TRUE(WritePrivateProfileString("A", "x", "2", file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"s.ini"});
}

TEST(IniFileWrite, WritesThroughLinksToTheirTargetAndKeepsTheLinks) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
    std::string target;                                        // relative to the test folder
    std::string before;                                        // empty: no target yet
  };
  for (const Case& c : {
           Case{"link to a file in another folder", {{"bin/s.ini", "@/etc-site/s.ini"}}, "etc-site/s.ini", "[A]\nx=1\n"},
           {"relative link through a second link", {{"bin/s.ini", "../conf/s.ini"}, {"conf/s.ini", "real.ini"}},
            "conf/real.ini", "[A]\nx=1\n"},
           {"link to a file not there yet", {{"bin/s.ini", "@/etc-site/s.ini"}}, "etc-site/s.ini", ""},
       }) {
    TestFolder folder;
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::create_directories(folder / "conf");
    std::filesystem::create_directories(folder / "etc-site");
    if (!c.before.empty()) TestFolder::Write(folder / c.target, c.before);
    for (const auto& [link, to] : c.links) {
      std::string pointee = to.starts_with("@/") ? folder / to.substr(2) : to;
      std::filesystem::create_symlink(pointee, folder / link);
    }
    EXPECT_TRUE(WritePrivateProfileString("A", "x", "2", folder / "bin/s.ini", {folder / "etc-site", folder / "conf"}))
        << c.name;
    EXPECT_EQ(TestFolder::Read(folder / c.target), "[A]\nx=2\n") << c.name;
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(folder / link)) << c.name << ": " << link;
    }
    EXPECT_EQ(FolderEntries(folder / "bin"), std::vector<std::string>{"s.ini"}) << c.name;
  }
}

TEST(IniFileWrite, LinksThatMayNotBeFollowedMakeTheWriteFailAndChangeNothing) {
  struct Case {
    const char* name;
    bool needsRoot;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points to ("@/": in the test folder)
    std::vector<std::string> notOurs;                         // links given to another user
  };
  for (const Case& c : {
           Case{"link to a file elsewhere", false, {{"bin/s.ini", "@/elsewhere/crontab"}}, {}},
           {"link to a missing file elsewhere", false, {{"bin/s.ini", "@/elsewhere/new"}}, {}},
           {"second link leads elsewhere", false, {{"bin/s.ini", "@/etc-site/s.ini"}, {"etc-site/s.ini", "@/elsewhere/crontab"}}, {}},
           {"dot-dot out of the folder", false, {{"bin/s.ini", "@/etc-site/../elsewhere/crontab"}}, {}},
           {"folder link out of the folder", false, {{"bin/s.ini", "@/etc-site/out/crontab"}, {"etc-site/out", "../elsewhere"}}, {}},
           {"link of another user", true, {{"bin/s.ini", "@/etc-site/s.ini"}}, {"bin/s.ini"}},
           {"second link of another user", true, {{"bin/s.ini", "@/etc-site/s.ini"}, {"etc-site/s.ini", "real.ini"}},
            {"etc-site/s.ini"}},
       }) {
    if (c.needsRoot && ::geteuid() != 0) continue;
    TestFolder folder;
    for (const char* sub : {"bin", "etc-site", "elsewhere"}) std::filesystem::create_directories(folder / sub);
    TestFolder::Write(folder / "elsewhere/crontab", "root cron\n");
    TestFolder::Write(folder / "etc-site/real.ini", "[A]\nx=1\n");
    for (const auto& [link, to] : c.links) {
      std::string pointee = to.starts_with("@/") ? folder / to.substr(2) : to;
      std::filesystem::create_symlink(pointee, folder / link);
    }
    for (const std::string& link : c.notOurs) ASSERT_EQ(::lchown((folder / link).c_str(), kNobody, kNogroup), 0);

    EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", folder / "bin/s.ini", {folder / "etc-site"})) << c.name;
    EXPECT_EQ(TestFolder::Read(folder / "elsewhere/crontab"), "root cron\n") << c.name;
    EXPECT_EQ(TestFolder::Read(folder / "etc-site/real.ini"), "[A]\nx=1\n") << c.name;
    EXPECT_EQ(FolderEntries(folder / "elsewhere"), std::vector<std::string>{"crontab"}) << c.name;
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(folder / link)) << c.name << ": " << link;
    }
  }
}

TEST(IniFileWrite, ALinkOfRootOrOfThisUserIntoTheFolderIsFollowed) {
  TestFolder folder;
  for (const char* sub : {"bin", "etc-site"}) std::filesystem::create_directories(folder / sub);
  TestFolder::Write(folder / "etc-site/real.ini", "[A]\nx=1\n");
  std::filesystem::create_symlink(folder / "etc-site/s.ini", folder / "bin/s.ini");
  std::filesystem::create_symlink("real.ini", folder / "etc-site/s.ini");
  // The folder named through a link of its own is the same folder.
  std::filesystem::create_symlink(folder / "etc-site", folder / "etc-link");
  EXPECT_TRUE(WritePrivateProfileString("A", "x", "2", folder / "bin/s.ini", {folder / "etc-link"}));
  EXPECT_EQ(TestFolder::Read(folder / "etc-site/real.ini"), "[A]\nx=2\n");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "bin/s.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "etc-site/s.ini"));
}

TEST(IniFileSize, AFileLargerThanTheBoundIsReadAsDamagedAndLeftAsItIs) {
  struct Case {
    long long size;
    bool damaged;
  } cases[] = {{kMaxProfileFileBytes, false}, {kMaxProfileFileBytes + 1, true}, {100LL << 20, true}};
  for (const Case& c : cases) {
    TestFolder folder;
    const std::string file = folder / "s.ini";
    const std::string head = "[A]\nx=1\n";
    const std::string text = head + std::string(static_cast<size_t>(c.size) - head.size() - 1, ';') + "\n";
    TestFolder::Write(file, text);
    EXPECT_EQ(ProfileFileTooLarge(file), c.damaged) << c.size;
    EXPECT_EQ(ReadKey(file, "A", "x"), c.damaged ? "<default>" : "1") << c.size;
    EXPECT_EQ(WritePrivateProfileString("B", "y", "2", file), !c.damaged) << c.size;
    if (c.damaged) {
      EXPECT_TRUE(TestFolder::Read(file) == text) << c.size << ": the file stays as it is";
    }
  }
  TestFolder folder;
  EXPECT_FALSE(ProfileFileTooLarge(folder / "missing.ini"));
}

TEST(IniFileWrite, LoopOfLinksMakesTheWriteFail) {
  TestFolder folder;
  std::filesystem::create_symlink("b.ini", folder / "a.ini");
  std::filesystem::create_symlink("a.ini", folder / "b.ini");
  EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", folder / "a.ini", {folder.path()}));
  EXPECT_EQ(FolderEntries(folder.path()).size(), 2u);
}

// The user an installed server runs as. Where the tests run as root they act as
// "nobody" in a child process, so that the kernel refuses what that user may not do,
// as it would refuse the server; otherwise the tests' own user is that user.
struct ServerUser {
  static bool IsSeparate() { return ::geteuid() == 0; }
  static void Own(const std::string& path) {
    if (IsSeparate()) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0) << path;
    }
  }
  static bool Write(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& path) {
    if (!IsSeparate()) return WritePrivateProfileString(section, key, value, path);
    pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0) {
        ::_exit(2);
      }
      ::_exit(WritePrivateProfileString(section, key, value, path) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become the unprivileged user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

struct FileIdentity {
  ino_t inode;
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

// An installed server: the program folder is the administrator's and takes no new
// file from the server's user, the settings file is that user's.
class InstalledSettingsFile : public ::testing::Test {
 protected:
  InstalledSettingsFile() {
    ::chmod(folder.path().c_str(), 0755);
    std::filesystem::create_directory(bin);
    TestFolder::Write(file, "[LogControl]\nRawSetting=0\n[CommControl]\nZeroFillVariableNumber=True\n");
    ::chmod(file.c_str(), 0640);
    ServerUser::Own(file);
    ::chmod(bin.c_str(), 0555);
  }
  ~InstalledSettingsFile() override { ::chmod(bin.c_str(), 0755); }

  TestFolder folder;
  std::string bin = folder / "bin";
  std::string file = folder / "bin/Quorlex.INI";
};

TEST_F(InstalledSettingsFile, IsWrittenInPlaceKeepingOwnerAndMode) {
  const FileIdentity before = IdentityOf(file);
  struct Step {
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  for (const Step& step : {
           Step{"CoastdownResults", "HiWinRun", "False",
                "[LogControl]\nRawSetting=0\n[CommControl]\nZeroFillVariableNumber=True\n[CoastdownResults]\nHiWinRun=False\n"},
           {"CommControl", "ZeroFillVariableNumber", "no",
            "[LogControl]\nRawSetting=0\n[CommControl]\nZeroFillVariableNumber=no\n[CoastdownResults]\nHiWinRun=False\n"},
           {"LogControl", "RawSetting", "9",
            "[LogControl]\nRawSetting=9\n[CommControl]\nZeroFillVariableNumber=no\n[CoastdownResults]\nHiWinRun=False\n"},
       }) {
    EXPECT_TRUE(ServerUser::Write(step.section, step.key, step.value, file)) << step.key;
    EXPECT_EQ(TestFolder::Read(file), step.after) << step.key;
    EXPECT_EQ(IdentityOf(file), before) << step.key;
    EXPECT_EQ(FolderEntries(bin), std::vector<std::string>{"Quorlex.INI"}) << step.key;
  }
}

TEST_F(InstalledSettingsFile, NewFileBesideItCannotBeCreated) {
  EXPECT_FALSE(ServerUser::Write("A", "x", "1", folder / "bin/other.INI"));
  EXPECT_EQ(FolderEntries(bin), std::vector<std::string>{"Quorlex.INI"});
}

TEST(IniFileWrite, WriterWhoMayNotGiveTheFileAwayKeepsItsOwnerGroupAndMode) {
  if (!ServerUser::IsSeparate()) {
    GTEST_SKIP() << "needs root, to act as a second user who may write the file but not give it away";
  }
  TestFolder folder;
  ::chmod(folder.path().c_str(), 0755);
  std::string shared = folder / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 0777);
  std::string file = shared + "/Quorlex.INI";
  TestFolder::Write(file, "[A]\nx=1\n");
  ASSERT_EQ(::chown(file.c_str(), 0, kNogroup), 0);
  ::chmod(file.c_str(), 0664);
  const FileIdentity before = IdentityOf(file);
  EXPECT_TRUE(ServerUser::Write("A", "x", "2", file));
  EXPECT_EQ(TestFolder::Read(file), "[A]\nx=2\n");
  const FileIdentity after = IdentityOf(file);
  EXPECT_EQ(after.owner, before.owner);
  EXPECT_EQ(after.group, before.group);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(FolderEntries(shared), std::vector<std::string>{"Quorlex.INI"});
}

TEST(IniFileWrite, ReadOnlyFileIsLeftAlone) {
  TestFolder folder;
  std::string file = folder / "s.ini";
  TestFolder::Write(file, "[A]\nx=1\n");
  ::chmod(file.c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", file));
  EXPECT_FALSE(WritePrivateProfileString("B", "y", "2", file));
  EXPECT_EQ(TestFolder::Read(file), "[A]\nx=1\n");
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"s.ini"});
}

TEST(IniFileWrite, MissingFolderMakesTheWriteFail) {
  TestFolder folder;
  EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", folder / "missing/s.ini"));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(IniFileWrite, RefusesEntriesThatWouldChangeTheFilesStructure) {
  TestFolder folder;
  std::string file = folder / "s.ini";
  TestFolder::Write(file, "[A]\nx=1\n");
  for (const WriteCase& c : {
           WriteCase{"line break in value", "", "A", "x", "2\n[LogControl]\nRawSetting=-1", ""},
           {"carriage return in value", "", "A", "x", "2\rz", ""},
           {"line break in key", "", "A", "x\ny", "2", ""},
           {"= in key", "", "A", "x=y", "2", ""},
           {"key read as a header", "", "A", "[B]", "2", ""},
           {"key read as a comment", "", "A", " ;x", "2", ""},
           {"] in section", "", "A]x", "x", "2", ""},
           {"line break in section", "", "A\nB", "x", "2", ""},
       }) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file)) << c.name;
  }
  EXPECT_EQ(TestFolder::Read(file), "[A]\nx=1\n");
}

}  // namespace
}  // namespace quorlex
