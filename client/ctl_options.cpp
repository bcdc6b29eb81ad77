/*
 * Describes the quorlexctl command line to CLI11 and binds what is parsed to one CtlOptions.
 * DescribeCommandLine builds the tree of commands with the Describe and Add helpers, which also
 * note the words of choice arguments for shell completion. The bindings and callbacks hold
 * references into the CtlOptions, so it must stay in place until parsing is over. TakeCallsMember
 * and ChosenTest read the parsed app afterwards. Commands that offer the same option write the
 * same field, so a line with several commands has one value for it.
 */
#include "client/ctl_options.h"

#include <cstdint>
#include <cstdlib>

#include "client/plot/image_format.h"

namespace quorlex::client {
namespace {

// A number of seconds greater than zero, said in plain words when it is not.
const CLI::Validator kPositiveSeconds(
    [](const std::string& text) -> std::string {
      // CLI11 takes an empty answer as valid and anything else as the error text. The end pointer
      // refuses both a word without a number and trailing characters, as in "2s".
      char* end = nullptr;
      const double s = std::strtod(text.c_str(), &end);
      // Written as !(s > 0) so that NaN is refused too; s <= 0 would be false for it.
      if (end == text.c_str() || *end != '\0' || !(s > 0)) return "takes a number of seconds greater than 0";
      return {};
    },
    "SECONDS>0");

// A baud rate: a whole number greater than zero, said in plain words when it is not.
const CLI::Validator kBaudRate(
    [](const std::string& text) -> std::string {
      char* end = nullptr;
      const long long baud = std::strtoll(text.c_str(), &end, 10);
      // The upper bound is that of the int32_t field the rate goes into. A number too long for
      // strtoll comes back as the largest long long, so it is refused here as well.
      if (end == text.c_str() || *end != '\0' || baud <= 0 || baud > INT32_MAX) {
        return "takes a baud rate, a whole number of bits per second greater than 0 (such as 9600)";
      }
      return {};
    },
    "BAUD>0");

// Uses a callback because o.seconds is an optional that stays empty when the option is absent;
// what is the help text, which differs by command.
void AddSeconds(CLI::App& command, CtlOptions& o, const std::string& what) {
  command.add_option_function<double>("--seconds", [&o](double s) { o.seconds = s; }, what)
      ->check(kPositiveSeconds)
      ->type_name("SECONDS");
}
// call's usage names what it takes, which its parser leaves untouched.
class CallUsage : public CLI::Formatter {
 public:
  // Replaces the usage line alone; the other sections of the help still come from CLI::Formatter.
  std::string make_usage(const CLI::App*, std::string) const override {
    return "\nUsage: quorlexctl call MEMBER [ARGS...]\n";
  }
};

// The command's path as the completion names it: " test constant".
std::string PathOf(const CLI::App& command) {
  std::string path;
  // Climbs from the command to the root and puts each name in front, stopping before the root so
  // that the program's name stays out. The command must already hang in the tree, or its path
  // would come out short.
  for (const CLI::App* c = &command; c->get_parent() != nullptr; c = c->get_parent()) path = " " + c->get_name() + path;
  return path;
}

// A positional argument that takes one of words; the completion offers them.
void AddChoice(CLI::App& command, const std::string& name, std::string& into, const std::vector<std::string>& words,
               const std::string& what, CtlOptions& o) {
  command.add_option(name, into, what)->required()->check(CLI::IsMember(words));
  // One list per command path: a second choice argument on the same command would replace the
  // first one's words.
  o.choiceWords[PathOf(command)] = words;
}

void AddRecord(CLI::App& command, CtlOptions& o) {
  command.add_option("--record", o.recordPath, "write one CSV row per update of the readings to FILE")
      ->type_name("FILE.csv");
}
void AddJson(CLI::App& command, CtlOptions& o) {
  command.add_flag("--json", o.json, "print one JSON object with the results instead of the tables");
}
// Zero is allowed and a negative power refused. The option is returned so that the caller can
// still mark it as required.
CLI::Option* AddHp(CLI::App& command, const std::string& name, float& value, const std::string& what) {
  return command.add_option(name, value, what)->check(CLI::Range(0.0f, 1000.0f))->type_name("HP");
}

// Parasitic losses and the coastdown check.

// A coastdown window's TOP BOTTOM HP, each relation said in words when it does not hold.
CLI::Option* AddCoastWindow(CLI::App& command, const std::string& name, std::vector<float>& window,
                            const std::string& what) {
  // expected(3) fixes the count at three numbers, so w[0] to w[2] exist when the callback runs.
  return command
      .add_option_function<std::vector<float>>(
          name,
          [name, &window](const std::vector<float>& w) {
            // BOTTOM is tested first, so TOP above BOTTOM also means TOP above 0: 20 -10 8 is
            // refused for its BOTTOM. The negated comparisons refuse NaN as well.
            if (!(w[1] > 0)) throw CLI::ValidationError(name, "BOTTOM must be greater than 0 mph");
            if (!(w[0] > w[1])) throw CLI::ValidationError(name, "TOP must be greater than BOTTOM");
            if (!(w[2] > 0)) throw CLI::ValidationError(name, "HP must be greater than 0");
            // Reached after the three checks have passed, so a refused window leaves the field as
            // it was, and an absent option leaves it empty.
            window = w;
          },
          what)
      ->expected(3)
      ->type_name("TOP BOTTOM HP");
}

// These two tests get --record and --json but no --seconds, unlike the ones that go through common
// in DescribeTests.
void DescribeLossTests(CLI::App& test, CtlOptions& o) {
  auto* parasitics = test.add_subcommand(
      "parasitics", "the parasitic-loss test: the rolls coast from 32 mph through five windows; the losses found");
  AddRecord(*parasitics, o);
  AddJson(*parasitics, o);

  auto* coastdown = test.add_subcommand(
      "coastdown", "the coastdown check: loaded coasts through the high and low windows against the calculated times");
  AddCoastWindow(*coastdown, "--high", o.coastHigh, "the high window: from TOP to BOTTOM mph absorbing HP (default 30 20 8)");
  auto* low = AddCoastWindow(*coastdown, "--low", o.coastLow, "the low window (default 20 10 12)");
  // CLI11 applies an exclusion both ways, so --low with --no-low is refused in either order. This
  // needs the pointer kept from --low above.
  coastdown->add_flag("--no-low", o.noLow, "run the high window only")->excludes(low);
  // Bound straight to the field, so kDefaultCoastTolerancePercent stands when the option is
  // absent. The range keeps out 0, which only an exact match of the times could meet.
  coastdown
      ->add_option("--tolerance", o.coastTolerancePercent,
                   "a window passes when its coast time is within PCT percent of the calculated time (default 7)")
      ->check(CLI::Range(0.01, 100.0))
      ->type_name("PCT");
  AddRecord(*coastdown, o);
  AddJson(*coastdown, o);
}

void DescribeSaveLosses(CLI::App& app, CtlOptions& o) {
  auto* save = app.add_subcommand(
      "save-losses",
      "show the parasitic losses the server holds and write them into the controller's flash; after "
      "test parasitics on the same connection these are the losses just found");
  // The same field as the --yes of lifts: with both commands on one line, o does not tell which of
  // them it was given to.
  save->add_flag("--yes", o.yes, "write without asking (for scripts)");
}

void DescribeLifts(CLI::App& app, CtlOptions& o) {
  auto* lifts = app.add_subcommand("lifts", "raise or lower the lifts (the server refuses a raise while the rolls turn)");
  AddChoice(*lifts, "WHERE", o.liftsWhere, {"up", "down"}, "up or down", o);
  lifts->add_flag("--yes", o.yes, "raise without asking (for scripts)");
}

void DescribeTests(CLI::App& app, CtlOptions& o) {
  auto* test = app.add_subcommand("test", "run one dynamometer test with a live status line and its results");
  // Exactly one test per test command. Once it is chosen, a further command name is looked up at
  // the root, which lets save-losses follow test parasitics on one line.
  test->require_subcommand(1);
  // The options that the four tests below share; just the help text of --seconds differs, since it
  // is the running time for warmup and a limit for the others.
  auto common = [&o](CLI::App& t, const std::string& secondsWhat) {
    AddSeconds(t, o, secondsWhat);
    AddRecord(t, o);
    AddJson(t, o);
  };
  const std::string regulatedSeconds = "stop the test after SECONDS (else it runs until Ctrl-C)";

  auto* warmup = test->add_subcommand("warmup", "the warm-up: the drive motor turns the rolls for the warm-up time");
  common(*warmup, "the warm-up time in seconds (default: the one set before)");

  auto* constant = test->add_subcommand("constant", "a constant torque (ft-lb), speed (mph) or power (hp) test");
  AddChoice(*constant, "KIND", o.constantKind, {"torque", "speed", "power"}, "torque, speed or power", o);
  // One range serves the three kinds, whatever the unit of the target is.
  constant->add_option("VALUE", o.target, "the target")->required()->check(CLI::Range(0.0f, 10000.0f));
  constant->add_option("--ramp", o.rampRate, "ramp rate per second to the target (0: at once)")
      ->check(CLI::Range(0.0f, 10000.0f));
  common(*constant, regulatedSeconds);

  auto* asmTest = test->add_subcommand("asm", "an ASM test: the road load of the 5015 or 2525 mode");
  AddChoice(*asmTest, "MODE", o.asmMode, {"5015", "2525"}, "5015 or 2525", o);
  AddHp(*asmTest, "--trlhp", o.trlhp, "the road-load power to absorb")->required();
  AddHp(*asmTest, "--gtrlhp", o.gtrlhp, "the tyre losses on the rolls to compensate")->required();
  common(*asmTest, regulatedSeconds);

  auto* vehsim = test->add_subcommand("vehsim", "vehicle simulation: the vehicle's inertia and road-load curve");
  vehsim->add_option("--weight", o.weightLb, "the vehicle's weight")
      ->required()
      ->check(CLI::Range(500.0f, 20000.0f))
      ->type_name("LB");
  AddHp(*vehsim, "--trlhp50", o.trlhp50, "the road-load power at 50 mph")->required();
  // Not required, unlike --trlhp50: the field keeps its 0 when the option is absent.
  AddHp(*vehsim, "--gtrlhp50", o.gtrlhp50, "the tyre losses on the rolls at 50 mph (default 0)");
  // The range is checked for each of the three numbers, so 0.5 0.3 1.5 is refused for its last
  // one.
  vehsim->add_option("--fractions", o.fractions, "the road-load curve's constant, linear and square parts")
      ->required()
      ->expected(3)
      ->check(CLI::Range(0.0f, 1.0f))
      ->type_name("A B C");
  common(*vehsim, regulatedSeconds);

  DescribeLossTests(*test, o);
}

// plot: a recording (and its results) drawn into a PNG or SVG file.
void DescribePlot(CLI::App& app, CtlOptions& o) {
  auto* plot = app.add_subcommand(
      "plot", "draw a recording's speed and power over time, and the results of the test beside it, as PNG or SVG");
  plot->add_option("RUN.csv", o.plotRecordingPath, "a recording written by --record")->required();
  // The format is judged while parsing, so run.gif fails as a usage error before any drawing. The
  // path stays empty when the option is absent, since the default name depends on the recording.
  plot->add_option("--out", o.plotOutPath, "the image to write (default: RUN.png beside the recording)")
      ->type_name("FILE.png|FILE.svg")
      ->check(CLI::Validator(
          [](std::string& path) -> std::string { return FormatOf(path) ? "" : "names a .png or .svg file"; },
          ""));
  plot->footer(
      "The charts, one below the other: speed and power over time; when RUN.results.json is beside the recording, "
      "after a parasitic-loss test the loss power over speed (fitted curve and measured windows), after a coastdown "
      "each window's recorded coast against the calculated one.");
}

}  // namespace

// call is a prefix command, so CLI11 keeps its words unparsed in remaining(): the first is the
// member, the others its arguments. For call SetConstantSpeedTestParameters -5 the arguments are
// just -5. Without call on the line, or without a member after it, the list is empty and o stays
// unchanged.
void TakeCallsMember(const CLI::App& app, CtlOptions& o) {
  std::vector<std::string> words = app.get_subcommand("call")->remaining();
  if (words.empty()) return;
  o.member = words.front();
  o.memberArgs.assign(words.begin() + 1, words.end());
}

// Asks parsed() first, because the test command exists in the app even when it was not given; the
// empty check then guards front().
std::string ChosenTest(const CLI::App& app) {
  const CLI::App* test = app.get_subcommand("test");
  if (!test->parsed() || test->get_subcommands().empty()) return {};
  return test->get_subcommands().front()->get_name();
}

// Options stand by name and commands by path with the leading space that PathOf gives. A new
// option or argument that takes a file needs an entry here to get file names in the completion.
std::set<std::string> FileTakers() { return {"--record", "--out", " plot"}; }

void DescribeCommandLine(CLI::App& app, CtlOptions& o) {
  app.name("quorlexctl");
  app.set_version_flag("--version", std::string("quorlexctl ") + QUORLEX_VERSION);
  app.description("quorlexctl: a host of the Quorlex dynamometer server on the command line");
  app.footer(
      "Commands can follow one another on one connection: quorlexctl --port 1 info watch.\n"
      "Exit status: 0 the job completed, 1 it was refused, stopped or failed, 2 usage error.");
  // At least one command, with no upper limit. A subcommand copies the fallthrough setting when it
  // is created, so the call below has to come before the first add_subcommand.
  app.require_subcommand();
  // The connection's options may also stand after a command's name.
  app.fallthrough();

  auto* group = "Connection";
  // A callback instead of a plain binding, because --port 1 equals the default and would otherwise
  // look like no --port at all; portGiven keeps the difference. The range holds the positive
  // values of int16_t.
  app.add_option_function<std::int16_t>(
         "--port", [&o](std::int16_t n) { o.port.port = n, o.portGiven = true; },
         "serial port number given to Init (default 1); with call, the device is connected first")
      ->check(CLI::Range(1, 32767))
      ->type_name("N")
      ->group(group);
  app.add_option("--baud", o.port.baud, "baud rate (default 9600)")
      ->check(kBaudRate)
      ->type_name("N")
      ->group(group);
  // transform, not check: it replaces the text with the spelling in the list, so e arrives as E.
  app.add_option("--parity", o.port.parity, "parity letter (default N)")
      ->transform(CLI::IsMember({"N", "E", "O", "M", "S"}, CLI::ignore_case))
      ->group(group);
  app.add_flag_callback(
         "--system", [&o] { o.bus = {BusChoice::Kind::System, {}}; }, "use the system bus instead of the session bus")
      ->group(group);
  // Without TakeLast a repeated --bus would be a usage error, as for other options with a single
  // value.
  app.add_option_function<std::string>(
         "--bus", [&o](const std::string& address) { o.bus = {BusChoice::Kind::Address, address}; },
         "use the bus at ADDRESS (the last one given counts)")
      ->type_name("ADDRESS")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->group(group);

  auto* info = app.add_subcommand("info", "connect and print the device information");
  AddJson(*info, o);
  auto* watch = app.add_subcommand("watch", "connect and show the live readings until interrupted");
  AddSeconds(*watch, o, "end after SECONDS");
  AddRecord(*watch, o);

  DescribeTests(app, o);
  DescribePlot(app, o);
  DescribeSaveLosses(app, o);
  DescribeLifts(app, o);

  auto* calibrate =
      app.add_subcommand("calibrate", "run the load-cell or weight-scale calibration with its wizard in the terminal");
  AddChoice(*calibrate, "WHAT", o.calibration, {"loadcell", "scales"}, "loadcell or scales", o);
  AddJson(*calibrate, o);
  calibrate->footer("Keys: Enter presses Continue, a Abort, h shows the help; Ctrl-C aborts and ends.");

  auto* call = app.add_subcommand("call", "call one member of clsMahaInterface and print its result and outputs");
  // The member's name (quorlexctl members lists them) and everything after it are left
  // as they are: its arguments, even when one starts with a dash.
  call->prefix_command();
  // Undoes the setting copied from the root. With it on, --port after the member would be taken as
  // the connection's option instead of an argument for the member.
  call->fallthrough(false);
  call->formatter(std::make_shared<CallUsage>());

  app.add_subcommand("members", "list the members with their arguments");

  auto* completion = app.add_subcommand("completion", "print a completion script for the shell");
  // Goes through AddChoice like the other choices, so the completion also offers the word bash for
  // its own command.
  AddChoice(*completion, "SHELL", o.completionShell, {"bash"}, "the shell", o);
}

}  // namespace quorlex::client
