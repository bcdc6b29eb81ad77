/*
 * Checks SettingReader against real files in a test folder, with a virtual clock that makes log
 * stamps predictable. Each test writes Quorlex.INI, reads through the shared reader, then compares
 * the values, the log text and the file's bytes. Covered are numbers out of range, ordinary and
 * missing keywords, and a file over the size limit.
 */
#include "support/ini_setting_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/process_context.h"
#include "platform/virtual/virtual_platform.h"
#include "support/ini_file.h"
#include "support/runtime.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

// Counts whole lines only: a match must end in a newline and start the text or follow one. For "b"
// in "ab\nb\n", the hit at 1 follows 'a' and is skipped, the hit at 3 counts, giving 1.
int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
    if (at == 0 || text[at - 1] == '\n') ++n;
  }
  return n;
}

// The settings file of a program in <folder>, with logging on into <folder>/log.txt.
class SettingReaderTest : public ::testing::Test {
 protected:
  SettingReaderTest() {
    ctx.log.LoggingControl = 64;
    ctx.log.LogFilePath = folder / "log.txt";
  }
  std::string Log() { return TestFolder::Read(folder / "log.txt"); }

  TestFolder folder;
  VirtualPlatform platform{{.start = {2026, 3, 2, 8, 30, 0, 0}}};
  ProcessContext ctx{platform};
  // Declared last because members are built in order: it keeps a reference to ctx.log and needs
  // the folder's path.
  SettingReader settings{ctx.log, folder.path(), "modTest: Load (3)"};
};

TEST_F(SettingReaderTest, NumberBeyondTheTypesRangeGivesTheDefaultAndAnErrorReport) {
  struct Case {
    const char* stored;
    std::function<std::string(SettingReader&)> read;  // the value read, as text
    const char* expected;
  };
  for (const Case& c : {
           // The two Boolean rows use opposite defaults, so a fixed answer would fail one of them.
           // Only this first row names Case, which fixes the element type of the list.
           Case{"1e999", [](SettingReader& r) { return BoolText(r.Boolean("S", "k", true)); }, "True"},
           {"-1e999", [](SettingReader& r) { return BoolText(r.Boolean("S", "k", false)); }, "False"},
           {"40000", [](SettingReader& r) { return std::to_string(r.Integer("S", "k", 7)); }, "7"},
           {"-32769", [](SettingReader& r) { return std::to_string(r.Integer("S", "k", 7)); }, "7"},
           {"3e9", [](SettingReader& r) { return std::to_string(r.Long("S", "k", -5)); }, "-5"},
           {"1e999", [](SettingReader& r) { return DoubleText(r.Real("S", "k", 2.5)); }, "2.5"},
           {"1e39", [](SettingReader& r) { return SingleText(r.Single("S", "k", 1.5f)); }, "1.5"},
       }) {
    const std::string file = "[S]\nk=" + std::string(c.stored) + "\n";
    TestFolder::Write(folder / "Quorlex.INI", file);
    // Emptied for each case, so the exact comparison below also proves that a read logs one report
    // and no more.
    TestFolder::Write(folder / "log.txt", "");
    EXPECT_EQ(c.read(settings), c.expected) << c.stored;
    // The continuation line stands under the stamp and the place text.
    EXPECT_EQ(Log(), "083000.00-modTest: Load (3)-ERROR-Code:6\n" + std::string(10 + 17 + 6, ' ') + "-Desc:Overflow\n")
        << c.stored;
    EXPECT_EQ(TestFolder::Read(folder / "Quorlex.INI"), file) << "the stored text stays as written";
  }
}

TEST_F(SettingReaderTest, ValuesInRangeAndMissingKeywordsReadAsTheGettersDo) {
  TestFolder::Write(folder / "Quorlex.INI",
                    "[S]\nb=no\ni=-32768.5\nl=12abc\nr=2.5e3\nf=25.05\nd=2026-01-02 03:04:05\nt=' x '\n");
  EXPECT_FALSE(settings.Boolean("S", "b", true));
  // The stored number lies half below the 16-bit minimum yet is accepted, so the range applies to
  // the converted result.
  EXPECT_EQ(settings.Integer("S", "i", 1), -32768);
  EXPECT_EQ(settings.Long("S", "l", 1), 12);
  EXPECT_EQ(settings.Real("S", "r", 1), 2500.0);
  EXPECT_EQ(settings.Single("S", "f", 1), 25.05f);
  EXPECT_EQ(FormatDate(settings.Date("S", "d", platform.Now()), "yyyy-MM-dd HH:mm:ss"), "2026-01-02 03:04:05");
  EXPECT_EQ(settings.Text("S", "t", ""), " x ");
  EXPECT_EQ(settings.Single("S", "missing", 0), 0.0f);
  EXPECT_NE(TestFolder::Read(folder / "Quorlex.INI").find("\nmissing=0\n"), std::string::npos);
  EXPECT_EQ(Log(), "");
}

TEST_F(SettingReaderTest, AFileTooLargeToReadGivesEveryDefaultReportsItAndStaysAsItIs) {
  // The semicolons alone fill the limit, and the other text puts the file 15 bytes over it. The
  // valid b and i come first and differ from the defaults below, so a partial read would show.
  const std::string file = "[S]\nb=no\ni=12\n" + std::string(static_cast<size_t>(kMaxProfileFileBytes), ';') + "\n";
  TestFolder::Write(folder / "Quorlex.INI", file);
  TestFolder::Write(folder / "log.txt", "");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(settings.Boolean("S", "b", true));
  EXPECT_EQ(settings.Integer("S", "i", 7), 7);
  EXPECT_EQ(settings.Text("S", "missing", "x"), "x");
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  const std::string description = "Settings file '" + (folder / "Quorlex.INI") +
                                  "' is larger than 1 MiB and is read as damaged: defaults used, the file left as it is";
  EXPECT_EQ(warnings, "quorlex-server: " + description + "\n") << "one warning for the three reads";
  EXPECT_EQ(CountLines(Log(), "083000.00-modTest: Load (3)-ERROR-Code:75"), 3) << Log();
  EXPECT_NE(Log().find("-Desc:" + description + "\n"), std::string::npos) << Log();
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of over a mebibyte.
  EXPECT_TRUE(TestFolder::Read(folder / "Quorlex.INI") == file) << "no default written into it";
}

}  // namespace
}  // namespace quorlex
