/*
 * Feeds argument lists to the real command-line description and checks what arrives in CtlOptions
 * or which error comes out. Parse gathers the outcome of one line in a Parsed, so a test can look
 * at the options, the commands and the error text without handling exceptions. Printed does the
 * same for text that CLI11 writes on --help and --version. The completion tests generate the bash
 * script from the same description and run it in a real bash through Complete, so they need bash
 * on the machine.
 */
#include "client/ctl_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/bash_completion.h"

namespace quorlex::client {
namespace {

// Outcome of one line. After a failed parse, commands and options hold whatever was taken before
// the error, so check ok first.
struct Parsed {
  bool ok = false;
  std::string error;
  std::vector<std::string> commands;
  CtlOptions options;
};

Parsed Parse(std::vector<std::string> args) {
  CLI::App app;
  Parsed p;
  // Binds the app to p.options, so p must stay where it is until the parse and TakeCallsMember are
  // done.
  DescribeCommandLine(app, p.options);
  // CLI11 takes the arguments without the program's name, last one first.
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
    p.ok = true;
  } catch (const CLI::ParseError& e) {
    p.error = e.what();
  }
  // Lists the root's own commands in the order given; a nested one does not appear, so test
  // parasitics shows up as test.
  for (const CLI::App* sub : app.get_subcommands()) p.commands.push_back(sub->get_name());
  // Fills member and memberArgs, which parsing alone leaves empty.
  if (p.ok) TakeCallsMember(app, p.options);
  return p;
}

TEST(CtlOptions, CommandsAndTheConnectionsOptionsInAnyPlace) {
  // --port and the second --bus stand after watch and still reach the root's options, while
  // --seconds belongs to watch itself. The later address wins.
  Parsed p = Parse({"--bus", "unix:path=/a", "info", "watch", "--seconds", "2.5", "--port", "3", "--bus", "unix:path=/b"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.commands, (std::vector<std::string>{"info", "watch"}));
  EXPECT_EQ(p.options.seconds, 2.5);
  EXPECT_EQ(p.options.port.port, 3);
  EXPECT_TRUE(p.options.portGiven);
  EXPECT_EQ(p.options.bus.address, "unix:path=/b");

  // The lower-case e checks that the value is changed to the list's spelling, not merely accepted.
  p = Parse({"--parity", "e", "--system", "info"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.port.parity, "E");
  EXPECT_EQ(p.options.bus.kind, BusChoice::Kind::System);
  EXPECT_FALSE(p.options.portGiven);
}

TEST(CtlOptions, PlotTakesARecordingAndAPngOrSvgInAnyCase) {
  Parsed p = Parse({"plot", "runs/warmup.csv", "--out", "runs/warmup.SVG"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.commands, (std::vector<std::string>{"plot"}));
  EXPECT_EQ(p.options.plotRecordingPath, "runs/warmup.csv");
  EXPECT_EQ(p.options.plotOutPath, "runs/warmup.SVG");
  p = Parse({"plot", "warmup.csv"});
  ASSERT_TRUE(p.ok) << p.error;
  // An absent --out leaves the path empty; no default name is made up while parsing.
  EXPECT_EQ(p.options.plotOutPath, "");
}

TEST(CtlOptions, CalibrateTakesWhatToCalibrate) {
  for (const char* what : {"loadcell", "scales"}) {
    Parsed p = Parse({"calibrate", what, "--json", "--port", "2"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.commands, (std::vector<std::string>{"calibrate"}));
    EXPECT_EQ(p.options.calibration, what);
    EXPECT_TRUE(p.options.json);
    EXPECT_EQ(p.options.port.port, 2);
  }
}

TEST(CtlOptions, EverythingAfterCallsMemberIsItsArgumentsEvenWithADash) {
  // --port 1 after the member must end up in its arguments, which is why portGiven is expected to
  // stay false.
  Parsed p = Parse({"call", "SetConstantSpeedTestParameters", "-5", "--port", "1"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.member, "SetConstantSpeedTestParameters");
  EXPECT_EQ(p.options.memberArgs, (std::vector<std::string>{"-5", "--port", "1"}));
  EXPECT_FALSE(p.options.portGiven);
}

TEST(CtlOptions, TheLossTestsWindowsAndASaveOnTheTestsConnection) {
  Parsed p = Parse({"test", "coastdown", "--high", "35", "25", "9.5", "--no-low"});
  ASSERT_TRUE(p.ok) << p.error;
  // These values are exact as floats, so comparing with == is sound.
  EXPECT_EQ(p.options.coastHigh, (std::vector<float>{35, 25, 9.5f}));
  EXPECT_TRUE(p.options.coastLow.empty());
  EXPECT_TRUE(p.options.noLow);

  // save-losses follows a nested command but is found at the root, since test has already taken
  // its one subcommand.
  p = Parse({"--port", "2", "test", "parasitics", "--record", "p.csv", "save-losses", "--yes"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.commands, (std::vector<std::string>{"test", "save-losses"}));
  EXPECT_EQ(p.options.recordPath, "p.csv");
  EXPECT_TRUE(p.options.yes);
}

struct BadLine {
  std::vector<std::string> args;
  // A fragment to be found in the error, not the whole text. Where the wording is CLI11's own,
  // some cases name just the option.
  const char* says;
};

TEST(CtlOptions, WrongValuesAreRefusedWithWhatWasWrong) {
  const BadLine cases[] = {
      {{"--port", "0", "info"}, "--port: Value 0 not in range 1 to 32767"},
      {{"--port", "x", "info"}, "--port"},
      {{"--baud", "-9600", "info"}, "--baud"},
      {{"--baud", "fast", "info"}, "--baud: takes a baud rate, a whole number of bits per second greater than 0 (such as 9600)"},
      {{"--parity", "Q", "info"}, "--parity: Q not in {N,E,O,M,S}"},
      {{"watch", "--seconds", "0"}, "--seconds: takes a number of seconds greater than 0"},
      {{"watch", "--seconds", "soon"}, "--seconds: takes a number of seconds greater than 0"},
      {{"--port", "1"}, "A subcommand is required"},
      {{"completion", "fish"}, "SHELL: fish not in {bash}"},
      {{"info", "--nope"}, "--nope"},
      {{"plot"}, "RUN.csv is required"},
      {{"calibrate"}, "WHAT is required"},
      {{"calibrate", "torque"}, "WHAT: torque not in {loadcell,scales}"},
      {{"plot", "run.csv", "--out", "run.gif"}, "--out: names a .png or .svg file"},
      {{"plot", "run.csv", "--out", ".svg"}, "--out: names a .png or .svg file"},
      {{"test", "coastdown", "--high", "30", "30", "8"}, "--high: TOP must be greater than BOTTOM"},
      {{"test", "coastdown", "--low", "20", "-10", "8"}, "--low: BOTTOM must be greater than 0 mph"},
      {{"test", "coastdown", "--high", "30", "20", "0"}, "--high: HP must be greater than 0"},
      {{"test", "coastdown", "--high", "30", "20"}, "--high"},
      {{"test", "coastdown", "--no-low", "--low", "20", "10", "8"}, "--low excludes --no-low"},
      {{"save-losses", "--no"}, "--no"},
  };
  for (const BadLine& c : cases) {
    const Parsed p = Parse(c.args);
    // Prints the first argument alone on failure; the error text comes from the check below.
    EXPECT_FALSE(p.ok) << c.args.front();
    EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
  }
}

// What the program prints for --help or --version, as main prints it.
std::string Printed(std::vector<std::string> args) {
  CLI::App app;
  CtlOptions o;
  DescribeCommandLine(app, o);
  std::reverse(args.begin(), args.end());
  std::ostringstream out;
  std::ostringstream err;
  // CLI11 reports --help and --version by throwing as well, so the text to print is produced in
  // the catch block.
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // exit writes help and version to the first stream and errors to the second. Only the first is
    // returned, so a usage error would give an empty string here.
    app.exit(e, out, err);
  }
  return out.str();
}

TEST(CtlOptions, VersionAndCallsUsageArePrintedOnce) {
  const std::string version = Printed({"--version"});
  // rfind with position 0 matches at the very start or not at all, which makes it a test for the
  // prefix.
  EXPECT_EQ(version.rfind("quorlexctl ", 0), 0u) << version;
  EXPECT_NE(version.find_first_of("0123456789"), std::string::npos) << version;
  const std::string help = Printed({"call", "--help"});
  const std::string usage = "Usage: quorlexctl call MEMBER [ARGS...]";
  const std::size_t first = help.find(usage);
  EXPECT_NE(first, std::string::npos) << help;
  // Searches from one character past the first hit, so a second usage line anywhere later would be
  // found.
  EXPECT_EQ(help.find("Usage:", first + 1), std::string::npos) << help;
}

// Runs the generated script in bash on a command line whose last word is being typed.
std::string Complete(const std::string& script, const std::string& line) {
  // A file of each test's own: the tests run side by side.
  const std::string file = testing::TempDir() + "quorlexctl-completion-" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".bash";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before bash reads it.
  std::ofstream(file) << script;
  // Sets the variables bash would set on Tab: the words, and the index of the last one as the word
  // being completed. For quorlexctl --port "" there are three words and the index is 2. The whole
  // command stands in single quotes, so line must not contain one.
  const std::string command = "bash -c 'source " + file + "; COMP_WORDS=(" + line +
                              "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quorlexctl; echo \"${COMPREPLY[*]}\"'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[512];
  while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  pclose(pipe);
  // Drops the newline that echo adds, so a completion without offers compares equal to an empty
  // string.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(BashCompletion, CompletesTheCommandsTheirOptionsAndCallsMembers) {
  CLI::App app;
  CtlOptions o;
  DescribeCommandLine(app, o);
  // The words for call are passed in by its path with the leading space, the form that PathOf
  // builds.
  const std::string script = BashCompletion(app, "quorlexctl", {{" call", {"StartTest", "StopTest", "Connected"}}});
  EXPECT_EQ(Complete(script, "quorlexctl w"), "watch");
  EXPECT_EQ(Complete(script, "quorlexctl --port 1 i"), "info");
  // Offers join the connection's options, which are valid after a command, with those of watch.
  EXPECT_EQ(Complete(script, "quorlexctl watch --s"), "--system --seconds");
  EXPECT_EQ(Complete(script, "quorlexctl --par"), "--parity");
  EXPECT_EQ(Complete(script, "quorlexctl call St"), "StartTest StopTest");
  // Two commands share these letters; they come in the order in which DescribeCommandLine adds
  // them.
  EXPECT_EQ(Complete(script, "quorlexctl cal"), "calibrate call");
  EXPECT_EQ(Complete(script, "quorlexctl calibrate --j"), "--json");
  // An option's value is the person's to type.
  EXPECT_EQ(Complete(script, "quorlexctl --port \"\""), "");
}

TEST(BashCompletion, OffersEachCommandsWordsAndFileNamesWhereAFileIsAsked) {
  CLI::App app;
  CtlOptions o;
  DescribeCommandLine(app, o);
  // Here the words come from the description itself, so a choice argument that is missing from
  // choiceWords would fail below.
  const std::string script = BashCompletion(app, "quorlexctl", o.choiceWords, FileTakers());
  const std::pair<const char*, const char*> cases[] = {
      {"quorlexctl test constant \"\"", "torque speed power"},
      {"quorlexctl test asm 2", "2525"},
      {"quorlexctl calibrate \"\"", "loadcell scales"},
      {"quorlexctl lifts \"\"", "up down"},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(Complete(script, line), words) << line;
  // A file of its own, in a folder of its own.
  const std::string folder = testing::TempDir() + "quorlexctl-completion-files";
  // The separate folder leaves one name beginning with warmup-r, so a single offer is expected.
  // Creating a folder that an earlier run left behind is no error.
  std::filesystem::create_directories(folder);
  const std::string run = folder + "/warmup-run.csv";
  // The file has to exist, because completion offers names found on disk.
  std::ofstream(run) << "\n";
  const std::string partial = folder + "/warmup-r";
  // One line for each entry of FileTakers: --record, the argument of plot, and --out. In the last,
  // x.csv merely fills the recording's place.
  for (const std::string& line : {"quorlexctl test warmup --record " + partial, "quorlexctl plot " + partial,
                                 "quorlexctl plot x.csv --out " + partial}) {
    EXPECT_EQ(Complete(script, line), run) << line;
  }
}

}  // namespace
}  // namespace quorlex::client
