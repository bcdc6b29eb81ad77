/*
 * Checks the settings class against real files in temporary folders. A typical test stores a file
 * text, calls a getter and compares both the result and the whole file afterwards, because a read
 * may write a default. Tests that need a file in place before the path is bound build their own
 * clsIniProfile instead of using the fixture. The last tests check path completion and splitting,
 * where just the text of the paths matters.
 */
#include "support/cls_ini_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/runtime_error.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

// The test framework builds a new fixture for each test, so no stored file carries over from one
// test to the next.
class IniProfileTest : public ::testing::Test {
 protected:
  std::string File() const { return folder_ / "Quorlex.INI"; }
  std::string Content() const { return TestFolder::Read(File()); }
  void Store(const std::string& text) const { TestFolder::Write(File(), text); }

  // Must stay declared before ini_, whose initializer calls folder_.path(); members are
  // initialized in declaration order.
  TestFolder folder_;
  // Binds before the test body stores its file, so a file in another case stored later would not
  // be picked up.
  clsIniProfile ini_{folder_.path()};
};

LocalDateTime Moment(int y, int mo, int d, int h, int mi, int s) {
  LocalDateTime m;
  m.year = y;
  m.month = mo;
  m.day = d;
  m.hour = h;
  m.minute = mi;
  m.second = s;
  return m;
}

TEST_F(IniProfileTest, BindsToTheSettingsFileInTheProgramFolder) {
  // The path is bound although no file exists there yet.
  EXPECT_EQ(ini_.FilePath(), folder_.path() + "/Quorlex.INI");
}

TEST_F(IniProfileTest, ALinkBesideTheProgramIsWrittenThroughOnlyIntoTheProgramsFolder) {
  TestFolder elsewhere;
  struct Case {
    const char* name;
    std::string target;
    bool written;
  } cases[] = {{"into a folder of the program's", folder_ / "site/Quorlex.INI", true},
               {"elsewhere", elsewhere / "Quorlex.INI", false}};
  for (const Case& c : cases) {
    // Clears the link left by the previous case; create_symlink fails on an existing name. In the
    // first round there is nothing to remove, which is no error.
    std::filesystem::remove(File());
    TestFolder::Write(c.target, "[A]\nx=1\n");
    std::filesystem::create_symlink(c.target, File());
    // The missing keyword gives its default in both cases. This read also tries to write it, which
    // is where "[B]" and "y=2" in the expected target text come from.
    EXPECT_EQ(ini_.GetText("B", "y", "2"), "2") << c.name;
    ini_.WriteText("A", "x", "3");
    EXPECT_EQ(TestFolder::Read(c.target), c.written ? "[A]\nx=3\n[B]\ny=2\n" : "[A]\nx=1\n") << c.name;
    // WriteText stays silent about the refused target, while WriteTexts reports it as false.
    EXPECT_EQ(ini_.WriteTexts({{"A", "x", "4"}}), c.written) << c.name;
    // The write goes through the link and does not replace it with a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(File())) << c.name;
  }
}

TEST_F(IniProfileTest, AFileTooLargeToReadRaisesInsteadOfWritingTheDefault) {
  // The blanks alone fill the limit, and the 8 characters before them take the file over it.
  const std::string text = "[A]\nx=1\n" + std::string(static_cast<size_t>(kMaxProfileFileBytes), ' ');
  Store(text);
  try {
    // Raises although "x=1" stands near the start of the file, so neither the stored 1 nor the
    // default 5 is returned.
    ini_.GetInteger("A", "x", 5);
    ADD_FAILURE() << "no error raised";
  } catch (const SettingsFileDamaged& e) {
    EXPECT_EQ(e.Number(), 75);
    EXPECT_NE(e.Description().find("'" + File() + "' is larger than 1 MiB"), std::string::npos) << e.Description();
  }
  // Compared inside EXPECT_TRUE, so a failure does not print a megabyte of text.
  EXPECT_TRUE(Content() == text);
}

TEST(IniProfileFile, SettingsFileInAnotherCaseIsReadAndWritten) {
  TestFolder folder;
  // The file has to exist before the constructor runs, because the match in another case is made
  // when the path is bound.
  TestFolder::Write(folder / "QUORLEX.INI", "[LogControl]\r\nRawSetting=9\r\n");
  clsIniProfile ini(folder.path());
  EXPECT_EQ(ini.FilePath(), folder / "QUORLEX.INI");
  EXPECT_EQ(ini.GetInteger("LogControl", "RawSetting", 0), 9);
  EXPECT_TRUE(ini.GetBoolean("CommControl", "ZeroFillVariableNumber", true));
  // The missing section is appended to the file that was found, with the CRLF line ends it already
  // uses.
  EXPECT_EQ(TestFolder::Read(folder / "QUORLEX.INI"),
            "[LogControl]\r\nRawSetting=9\r\n[CommControl]\r\nZeroFillVariableNumber=True\r\n");
  // The write made no second file under the standard name.
  EXPECT_FALSE(std::filesystem::exists(folder / "Quorlex.INI"));
}

TEST(IniProfileFile, ExactNameWinsOverOtherCases) {
  TestFolder folder;
  // The two files hold different values, so the result 2 shows which of them was read.
  TestFolder::Write(folder / "quorlex.ini", "[LogControl]\nRawSetting=1\n");
  TestFolder::Write(folder / "Quorlex.INI", "[LogControl]\nRawSetting=2\n");
  EXPECT_EQ(clsIniProfile(folder.path()).GetInteger("LogControl", "RawSetting", 0), 2);
}

TEST_F(IniProfileTest, ValueInSingleQuotesReadsAsWithoutThem) {
  Store("[LogControl]\nRawSetting='9'\n[CommControl]\nZeroFillVariableNumber='no'\n");
  EXPECT_EQ(ini_.GetInteger("LogControl", "RawSetting", 0), 9);
  // The default is true, so false can come from the stored 'no' alone.
  EXPECT_FALSE(ini_.GetBoolean("CommControl", "ZeroFillVariableNumber", true));
  EXPECT_EQ(ini_.GetText("CommControl", "ZeroFillVariableNumber", ""), "no");
}

TEST_F(IniProfileTest, MissingKeywordIsReadAsTheDefaultAndWrittenIntoTheFile) {
  EXPECT_EQ(ini_.GetInteger("LogControl", "RawSetting", 0), 0);
  EXPECT_EQ(Content(), "[LogControl]\nRawSetting=0\n");
  // The first read stored 0, so the new default 5 has no effect and the file stays the same.
  EXPECT_EQ(ini_.GetInteger("LogControl", "RawSetting", 5), 0);
  EXPECT_EQ(Content(), "[LogControl]\nRawSetting=0\n");
}

TEST_F(IniProfileTest, EmptyKeywordIsReplacedByTheDefaultInPlace) {
  Store("[CommControl]\r\nZeroFillVariableNumber=\r\nOther=1\r\n");
  EXPECT_TRUE(ini_.GetBoolean("CommControl", "ZeroFillVariableNumber", true));
  // The value is filled in on its own line. The order of the keywords, the next entry and the CRLF
  // line ends are kept.
  EXPECT_EQ(Content(), "[CommControl]\r\nZeroFillVariableNumber=True\r\nOther=1\r\n");
}

TEST_F(IniProfileTest, NoIsReadAsFalse) {
  Store("[CommControl]\nZeroFillVariableNumber=no\n");
  EXPECT_FALSE(ini_.GetBoolean("CommControl", "ZeroFillVariableNumber", true));
  // A value that was found is not rewritten in the standard form "False".
  EXPECT_EQ(Content(), "[CommControl]\nZeroFillVariableNumber=no\n");
}

TEST_F(IniProfileTest, BooleanTexts) {
  struct Case {
    const char* stored;
    bool expected;
  };
  // "0.5" is true because any leading number other than 0 counts, while "yes please" is false
  // because a word has to match in full.
  for (const Case& c : {Case{"yes", true}, {"T", true}, {"1", true}, {"-1", true}, {"true", true}, {"y", true},
                        {"0.5", true}, {"\" Y\"", false}, {"on", false}, {"0", false}, {"False", false},
                        {"nonsense", false}, {"yes please", false}}) {
    Store(std::string("[A]\nk=") + c.stored + "\n");
    // The default is the opposite of the expected result, so a case cannot pass by falling back to
    // it.
    EXPECT_EQ(ini_.GetBoolean("A", "k", !c.expected), c.expected) << c.stored;
  }
}

TEST(ParseBoolean, BlanksAroundAWordMakeItFalse) {
  // Blanks spoil a word but not a number: " 1" below is true because Val skips the blank.
  EXPECT_FALSE(ParseBoolean(" Y"));
  EXPECT_FALSE(ParseBoolean("TRUE "));
  EXPECT_TRUE(ParseBoolean(" 1"));
  EXPECT_TRUE(ParseBoolean("Yes"));
  EXPECT_FALSE(ParseBoolean(""));
}

TEST_F(IniProfileTest, IntegerTextsTakeTheLeadingNumberRoundedHalfToEven) {
  struct Case {
    const char* stored;
    std::int16_t expected;
  };
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. " - 7 " gives -7 because
  // blanks are skipped even after the sign, and "&H40" gives 0 because that prefix is not read as
  // a number.
  for (const Case& c : {Case{"12abc", 12}, {"abc", 0}, {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {" - 7 ", -7},
                        {"-1", -1}, {"&H40", 0}, {"&O17", 0}, {"32767", 32767}, {"-32768", -32768}}) {
    Store(std::string("[LogControl]\nRawSetting=") + c.stored + "\n");
    // The default 99 appears in no expected result: "abc" is a stored value and reads as 0.
    EXPECT_EQ(ini_.GetInteger("LogControl", "RawSetting", 99), c.expected) << c.stored;
  }
}

TEST_F(IniProfileTest, IntegerOverflowReachesTheCaller) {
  // The first two values lie one above the largest 16-bit and 32-bit integers; the third is the
  // 32-bit limit itself.
  Store("[A]\ni=32768\nl=2147483648\nok=2147483647\n");
  try {
    ini_.GetInteger("A", "i", 0);
    ADD_FAILURE() << "no overflow";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 6);
  }
  EXPECT_THROW(ini_.GetLong("A", "l", 0), RuntimeError);
  EXPECT_EQ(ini_.GetLong("A", "ok", 0), 2147483647);
  // A read that overflows leaves the stored text alone and does not put the default in its place.
  EXPECT_EQ(Content(), "[A]\ni=32768\nl=2147483648\nok=2147483647\n");
}

TEST_F(IniProfileTest, DefaultsAreWrittenInTheirTextForms) {
  ini_.GetLong("S", "long", -123456);
  ini_.GetReal("S", "real", 0.1);
  ini_.GetReal("S", "big", 1e20);
  ini_.GetReal("S", "zero", 0);
  ini_.GetBoolean("S", "flag", false);
  ini_.GetDate("S", "date", Moment(2027, 3, 28, 9, 8, 7));
  ini_.GetText("S", "text", "a b");
  // The keywords stand in the order of the calls. Large reals take the exponent form "1E+20", and
  // dates have two digits for month, day and time parts.
  EXPECT_EQ(Content(), "[S]\nlong=-123456\nreal=0.1\nbig=1E+20\nzero=0\nflag=False\ndate=2027-03-28 09:08:07\ntext=a b\n");
}

TEST_F(IniProfileTest, RealTextsTakeTheLeadingNumber) {
  Store("[CoastdownResults]\nHiWinHP=12.34\nHiWinCCDT=1.5e3 s\nHiWinACDT=abc\n");
  EXPECT_EQ(ini_.GetReal("CoastdownResults", "HiWinHP", 0), 12.34);
  // The exponent belongs to the leading number and the unit after it is ignored, so "1.5e3 s"
  // reads as 1500.
  EXPECT_EQ(ini_.GetReal("CoastdownResults", "HiWinCCDT", 0), 1500);
  // Text without a number reads as 0, not as the default 7, which is kept for missing or empty
  // keywords.
  EXPECT_EQ(ini_.GetReal("CoastdownResults", "HiWinACDT", 7), 0);
}

TEST_F(IniProfileTest, DatesFallBackToTheDefaultWhenTheTextIsNoDate) {
  LocalDateTime fallback = Moment(2027, 3, 28, 9, 8, 7);
  Store("[CoastdownResults]\nHiWinDate=2026-12-01 17:45:30\nLoWinDate=soon\n");
  EXPECT_EQ(ini_.GetDate("CoastdownResults", "HiWinDate", fallback), Moment(2026, 12, 1, 17, 45, 30));
  // "soon" is no date, so the default is returned, yet the file checked below still holds "soon".
  // The default is written for "Missing" alone.
  EXPECT_EQ(ini_.GetDate("CoastdownResults", "LoWinDate", fallback), fallback);
  EXPECT_EQ(ini_.GetDate("CoastdownResults", "Missing", fallback), fallback);
  EXPECT_EQ(Content(),
            "[CoastdownResults]\nHiWinDate=2026-12-01 17:45:30\nLoWinDate=soon\nMissing=2027-03-28 09:08:07\n");
}

TEST_F(IniProfileTest, TextsAreCutToTheBuffer) {
  Store("[A]\nlong=" + std::string(250, 'x') + "\n");
  // A stored value loses one more character than a default: 199 here against 200 in the next
  // check.
  EXPECT_EQ(ini_.GetText("A", "long", "d"), std::string(199, 'x'));
  EXPECT_EQ(ini_.GetText("A", "new", std::string(250, 'y')), std::string(200, 'y'));
  // Reading the long value does not shorten it in the file; all 250 characters remain.
  EXPECT_EQ(Content(), "[A]\nlong=" + std::string(250, 'x') + "\nnew=" + std::string(200, 'y') + "\n");
}

TEST_F(IniProfileTest, ReadOnlyFileStillGivesDefaults) {
  Store("[A]\nx=1\n");
  ::chmod(File().c_str(), 0444);
  // The default can't be written into the read-only file, but the caller still receives it.
  EXPECT_EQ(ini_.GetInteger("A", "missing", 42), 42);
  EXPECT_EQ(ini_.GetInteger("A", "x", 42), 1);
  // The failed write raises nothing, and the unchanged content is the sign that it did not happen.
  ini_.WriteText("A", "x", "2");
  EXPECT_EQ(Content(), "[A]\nx=1\n");
}

TEST_F(IniProfileTest, GetValueDispatchesOnTheDestinationType) {
  IniVariant integer = std::int16_t{0};
  // The default 2.5 is rounded to 2 for the integer destination before it is used, so the file
  // gets "2" as well.
  ini_.GetValue("V", "integer", integer, 2.5);
  EXPECT_EQ(integer, IniVariant(std::int16_t{2}));

  IniVariant whole = std::int32_t{0};
  ini_.GetValue("V", "long", whole, std::string("70000"));
  EXPECT_EQ(whole, IniVariant(std::int32_t{70000}));

  IniVariant single = 0.0f;
  ini_.GetValue("V", "single", single, std::int16_t{3});
  // Variants are equal when they hold the same type and value, so this also shows that the float
  // destination now holds a double.
  EXPECT_EQ(single, IniVariant(3.0));

  IniVariant text = std::string();
  ini_.GetValue("V", "text", text, 1.25f);
  EXPECT_EQ(text, IniVariant(std::string("1.25")));

  IniVariant flag = false;
  ini_.GetValue("V", "flag", flag, std::int32_t{1});
  // The default 1 becomes true first and is written as "True", not as "1".
  EXPECT_EQ(flag, IniVariant(true));

  EXPECT_EQ(Content(), "[V]\ninteger=2\nlong=70000\nsingle=3\ntext=1.25\nflag=True\n");
}

TEST_F(IniProfileTest, GetValueLeavesOtherDestinationsAndTheFileAlone) {
  LocalDateTime moment = Moment(2026, 1, 2, 3, 4, 5);
  IniVariant date = moment;
  // Even a default that is a readable date changes nothing, because GetValue has no branch for a
  // date destination.
  ini_.GetValue("V", "date", date, std::string("2020-01-01"));
  EXPECT_EQ(date, IniVariant(moment));
  IniVariant empty;
  ini_.GetValue("V", "empty", empty, 1.0);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(empty));
  // Neither call reached a getter, so no default was written and no file was created.
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(IniProfileTest, GetValueConversionErrorsReachTheCaller) {
  IniVariant integer = std::int16_t{0};
  // 40000 is above the 16-bit limit of 32767, so converting the default raises before the file is
  // touched.
  EXPECT_THROW(ini_.GetValue("V", "i", integer, 40000.0), RuntimeError);
  try {
    // A default must be a number as a whole, so "12abc" raises Type mismatch, although the same
    // text stored in the file would read as 12.
    ini_.GetValue("V", "i", integer, std::string("12abc"));
    ADD_FAILURE() << "no type mismatch";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 13);
  }
  // The error comes before the assignment, so the destination keeps its old value.
  EXPECT_EQ(integer, IniVariant(std::int16_t{0}));
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(IniProfileTest, SetFileResolvesAgainstTheProgramFolder) {
  // The folder "cfg" does not exist here; binding a path does not need it.
  ini_.SetFile("cfg/site");
  EXPECT_EQ(ini_.FilePath(), folder_.path() + "/cfg/site.INI");
}

TEST(ResolvePath, CompletesFolderNameAndExtension) {
  struct Case {
    const char* program_folder;
    const char* fname;
    const char* expected;
  };
  // The cases mix relative and absolute names, both kinds of slash, a program folder with or
  // without its closing slash, and a dot inside the folder "v1.2" that must not be taken for an
  // extension.
  for (const Case& c : {Case{"/dyno/bin", "Quorlex.INI", "/dyno/bin/Quorlex.INI"},
                        {"/dyno/bin", "cfg/site", "/dyno/bin/cfg/site.INI"},
                        {"/dyno/bin", "cfg\\site", "/dyno/bin/cfg/site.INI"},
                        {"/dyno/bin", "/data/x.cfg", "/data/x.cfg"},
                        {"/dyno/bin", "/data/x", "/data/x.INI"},
                        {"/dyno/bin", "\\data\\x", "/data/x.INI"},
                        {"/dyno/bin", "a.b.ini", "/dyno/bin/a.b.ini"},
                        {"/dyno/bin/", "x", "/dyno/bin/x.INI"},
                        {"\\dyno\\bin", "x", "/dyno/bin/x.INI"},
                        {"/dyno/v1.2", "x", "/dyno/v1.2/x.INI"},
                        {"/", "x", "/x.INI"},
                        {"", "x", "/x.INI"}}) {
    EXPECT_EQ(clsIniProfile(c.program_folder).ResolvePath(c.fname, ".INI"), c.expected)
        << c.program_folder << " + " << c.fname;
  }
}

TEST(SplitPath, SeparatesFolderNameAndExtension) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  };
  // The first dot of the last part starts the extension, so "a.b.ini" gives ".b.ini". A path
  // ending in a slash has an empty name, and "c:" stays part of the name because no drive is split
  // off.
  for (const Case& c : {Case{"/a/b/x.ini", "/a/b/", "x", ".ini"}, {"x", "", "x", ""}, {"a.b.ini", "", "a", ".b.ini"},
                        {"/a.d/x", "/a.d/", "x", ""}, {"\\a\\x.y", "/a/", "x", ".y"}, {"/a/", "/a/", "", ""},
                        {"c:x.ini", "", "c:x", ".ini"}, {"", "", "", ""}}) {
    SplitPathResult parts = SplitPath(c.path);
    EXPECT_EQ(parts.drive, "") << c.path;
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

}  // namespace
}  // namespace quorlex
