// The controller's replies against the host's reply rules, for every command of the
// catalogue and every catalogue variable; and refused frames.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "link/reply_parser.h"
#include "link/variable_catalogue.h"
#include "sim/controller.h"
#include "sim/device_link.h"
#include "sim/sim_test_support.h"
#include "sim/variable_catalogue.h"

namespace quorlex::sim {
namespace {

using namespace quorlex::sim::testing;

// The 34 commands with catalogue names.
const std::string kCatalogueCommands = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYab";

class ConformanceTest : public ::testing::Test {
 protected:
  Bytes Ask(const Bytes& frame) {
    now += 20'000;
    link.OnHostBytes(frame, now);
    return line.Take();
  }
  // A reply accepted as data, with the host's ACK sent after it.
  Bytes AskData(const Bytes& frame) {
    Gathered g = Gather(Ask(frame));
    EXPECT_EQ(g.verdict, Verdict::Data);
    EXPECT_TRUE(Ask({0x06}).empty()) << "an ACK is never answered";
    return g.response;
  }
  std::int32_t ServerParsesVariables(const Bytes& r) {
    return ParseDyneVariableData(server.parser, server.variables, server.TorqueHPConstant, r.data(),
                                 static_cast<int>(r.size()));
  }

  Controller controller;
  CapturedLine line;
  DeviceLink link{controller, line};
  std::int64_t now = 0;
  // The host's reply parsers and what they fill.
  struct {
    ParserState parser;
    VariableState variables;
    float TorqueHPConstant = 133.67f;
  } server;
};

TEST_F(ConformanceTest, EveryCatalogueCommandIsAnsweredTheWayAHostAccepts) {
  for (char command : kCatalogueCommands) {
    SCOPED_TRACE(std::string("command ") + command);
    if (command == 'M') {
      // After the zero point ("L"), weights go on so that "Calibrate Amplification"
      // has something to calibrate against.
      controller.Operator().FitCalibrationDevice(true);
      controller.Operator().HangCalibrationWeights(true);
      now += 3'000'000;
    }
    if (command == '7' || command == '8') {
      EXPECT_EQ(Gather(Ask(CommandFrame(command))).verdict, Verdict::Nak) << "no such command";
      continue;
    }
    if (command == 'C') {
      Bytes r = AskData(CommandFrame('C'));
      auto entries = EntriesOf(r);
      ASSERT_TRUE(entries);
      ASSERT_EQ(entries->size(), 3u);
      EXPECT_EQ((*entries)[0].number, 211);
      EXPECT_EQ((*entries)[1].number, 231);
      EXPECT_EQ((*entries)[2].number, 209);
      EXPECT_EQ(ServerParsesVariables(r), 0) << server.parser.LastParseError;
    } else if (command == 'D') {
      Bytes r = AskData(CommandFrame('D'));
      EXPECT_TRUE(StatusBitsOf(r));
      EXPECT_EQ(ParseDyneStatusData(server.parser, r.data(), static_cast<int>(r.size())), 0);
    } else if (command == 'E') {
      Bytes r = AskData(GetVariableFrame(209));
      EXPECT_EQ(ServerParsesVariables(r), 0) << server.parser.LastParseError;
    } else if (command == 'F') {
      EXPECT_EQ(Gather(Ask(WriteFrame(200, "25.0 mph"))).verdict, Verdict::Ack);
    } else {
      EXPECT_EQ(Gather(Ask(CommandFrame(command))).verdict, Verdict::Ack);
    }
  }
  EXPECT_EQ(Gather(Ask(CommandFrame('W'))).verdict, Verdict::Nak);
}

TEST_F(ConformanceTest, EveryCatalogueVariableReadsAsOneEntryTheServerParses) {
  // Rolls coasting with the drive regulator on: measurements are moving, some negative.
  controller.Variables()[202] = 3000;
  controller.SetRollSpeedMph(40);
  Ask(CommandFrame('3'));
  controller.AdvanceTo(now + 2'000'000);
  now += 2'000'000;
  for (const VariableInfo& info : VariableCatalogue()) {
    SCOPED_TRACE(info.name);
    Bytes r = AskData(GetVariableFrame(info.number));
    auto entries = EntriesOf(r);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].number, info.number);
    EXPECT_EQ((*entries)[0].units, info.reply_units);
    EXPECT_TRUE(std::isfinite((*entries)[0].value));
    ASSERT_EQ(ServerParsesVariables(r), 0) << server.parser.LastParseError;
    EXPECT_EQ(server.variables.VariableSlots[0].VarNum, info.number);
    EXPECT_TRUE(server.variables.VariableSlots[0].Valid);
  }
  EXPECT_LT(controller.MeasuredSpeedMph(), 40) << "the rolls were coasting under load";
}

TEST_F(ConformanceTest, FactorySettingsReadInDeviceUnits) {
  struct Case {
    int number;
    double value;
  } cases[] = {{0, 3.12}, {1, 2173}, {6, 1000}, {36, 1569}, {88, 18000}, {59, 1000}, {61, 1000}, {221, 1500}};
  for (const Case& c : cases) {
    auto entries = EntriesOf(AskData(GetVariableFrame(c.number)));
    ASSERT_TRUE(entries);
    EXPECT_DOUBLE_EQ((*entries)[0].value, c.value) << c.number;
  }
}

TEST_F(ConformanceTest, WritesInTheServersFormatAreTakenAndDamagedOnesRefused) {
  for (const VariableInfo& info : VariableCatalogue()) {
    if (!info.writable || info.number == 0 || info.number == 50) continue;
    SCOPED_TRACE(info.name);
    VariableSlot slot;
    slot.VarNum = static_cast<std::uint8_t>(info.number);
    slot.RawValue = 12.0f;
    const std::string text = WriteValueText(slot);

    Bytes damaged = WriteFrame(info.number, text);
    damaged[damaged.size() - 2] ^= 0x01;
    EXPECT_EQ(Gather(Ask(damaged)).verdict, Verdict::Nak);
    EXPECT_NE(controller.Variables()[info.number], 12.0) << "a refused write changes nothing";

    EXPECT_EQ(Gather(Ask(WriteFrame(info.number, text))).verdict, Verdict::Ack) << text;
    auto entries = EntriesOf(AskData(GetVariableFrame(info.number)));
    ASSERT_TRUE(entries);
    EXPECT_DOUBLE_EQ((*entries)[0].value, 12.0);
  }
}

TEST_F(ConformanceTest, TheHostsConnectionCodeLeavesTheFirmwareVersionAlone) {
  EXPECT_EQ(Gather(Ask(WriteFrame(0, "4711"))).verdict, Verdict::Ack);
  EXPECT_EQ(controller.HostCode(), 4711);
  auto entries = EntriesOf(AskData(GetVariableFrame(0)));
  ASSERT_TRUE(entries);
  EXPECT_DOUBLE_EQ((*entries)[0].value, 3.12);
}

TEST_F(ConformanceTest, EepromResetRestoresTheFactorySettings) {
  ASSERT_EQ(Gather(Ask(WriteFrame(51, "500"))).verdict, Verdict::Ack);
  ASSERT_EQ(Gather(Ask(WriteFrame(61, "1234"))).verdict, Verdict::Ack);
  ASSERT_EQ(Gather(Ask(WriteFrame(50, "1"))).verdict, Verdict::Ack);
  EXPECT_EQ(controller.Variables()[51], 134);
  EXPECT_EQ(controller.Variables()[61], 1000);
}

TEST_F(ConformanceTest, RefusedRequestsGetNak) {
  const Bytes refused[] = {
      GetVariableFrame(7),             // not in the catalogue
      GetVariableFrame(237),
      WriteFrame(7, "1"),
      WriteFrame(209, "25.0 mph"),     // a measurement cannot be written
      WriteFrame(200, "25.0"),         // the unit suffix is missing
      WriteFrame(200, "fast mph"),     // not a number
      WriteFrame(51, "1e3"),
  };
  for (const Bytes& frame : refused) EXPECT_EQ(Gather(Ask(frame)).verdict, Verdict::Nak);
}

TEST_F(ConformanceTest, NegativeValuesArriveEncodedAndReadBackSigned) {
  struct Case {
    int number;
    std::string sent;
    double meant;
  } cases[] = {{51, "65531", -5}, {204, "878.35 Hp", -0.5}, {200, "0.0 mph", 0}, {201, "800.0 lbf", 800}};
  for (const Case& c : cases) {
    ASSERT_EQ(Gather(Ask(WriteFrame(c.number, c.sent))).verdict, Verdict::Ack) << c.sent;
    Bytes r = AskData(GetVariableFrame(c.number));
    auto entries = EntriesOf(r);
    ASSERT_TRUE(entries);
    EXPECT_DOUBLE_EQ((*entries)[0].value, c.meant) << c.sent;
    EXPECT_EQ(ServerParsesVariables(r), 0);
  }
}

TEST_F(ConformanceTest, NakAsksForTheSameReplyAndStrayHandshakesAreIgnored) {
  const Bytes first = Ask(CommandFrame('D'));
  ASSERT_EQ(Gather(first).verdict, Verdict::Data);
  EXPECT_EQ(Ask({0x15}), first);
  EXPECT_EQ(Ask({0x15}), first);
  EXPECT_TRUE(Ask({0x06}).empty());
  EXPECT_TRUE(Ask({0x15}).empty()) << "nothing is waiting for a handshake any more";
  EXPECT_TRUE(Ask({0x06}).empty());
  EXPECT_EQ(Gather(Ask(CommandFrame('J'))).verdict, Verdict::Ack);
  EXPECT_TRUE(Ask({0x15}).empty()) << "an ACK is not sent again";
  EXPECT_EQ(link.Count().ignored_handshakes, 3u);
}

TEST_F(ConformanceTest, AFrameThatFindsADataReplyUnacknowledgedIsCounted) {
  ASSERT_EQ(Gather(Ask(CommandFrame('D'))).verdict, Verdict::Data);
  ASSERT_EQ(Gather(Ask(CommandFrame('D'))).verdict, Verdict::Data);
  EXPECT_EQ(link.Count().unacknowledged, 1u) << "the first reply got no ACK";
  EXPECT_TRUE(Ask({0x06}).empty());
  ASSERT_EQ(Gather(Ask(CommandFrame('J'))).verdict, Verdict::Ack);
  EXPECT_EQ(Gather(Ask(CommandFrame('J'))).verdict, Verdict::Ack);
  EXPECT_EQ(link.Count().unacknowledged, 1u) << "an ACK reply waits for no handshake";
}

TEST_F(ConformanceTest, FramesThatBreakOffAreRefusedAndSplitFramesAssembled) {
  // "Get Status" without its ENQ, directly followed by a complete one.
  Bytes both = {0xB4, 0x11, 'D', 0xB4, 0x11, 'D', 0x05};
  Bytes out = Ask(both);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], 0x15);
  EXPECT_EQ(Gather(Bytes(out.begin() + 1, out.end())).verdict, Verdict::Data);

  // A write delivered in three pieces.
  Bytes write = WriteFrame(200, "33.5 mph");
  link.OnHostBytes(Bytes(write.begin(), write.begin() + 4), now += 1000);
  link.OnHostBytes(Bytes(write.begin() + 4, write.begin() + 9), now += 1000);
  EXPECT_TRUE(line.Take().empty());
  link.OnHostBytes(Bytes(write.begin() + 9, write.end()), now += 1000);
  EXPECT_EQ(Gather(line.Take()).verdict, Verdict::Ack);
  EXPECT_DOUBLE_EQ(controller.Variables()[200], 33.5);
}

TEST_F(ConformanceTest, RepliesLeaveAfterTheLatency) {
  link.SetLatencyMicros(7'000);
  link.OnHostBytes(CommandFrame('D'), 50'000);
  ASSERT_EQ(line.sent.size(), 1u);
  EXPECT_EQ(line.sent[0].at, 57'000);
}

TEST_F(ConformanceTest, LineFaultsShowAsTheHostWouldSeeThem) {
  FaultSwitches& f = controller.Faults();
  f.damage_checksum.next = 1;
  EXPECT_EQ(Gather(Ask(CommandFrame('D'))).verdict, Verdict::BadChecksum);
  EXPECT_EQ(Gather(Ask({0x15})).verdict, Verdict::Data) << "the resent reply is clean";

  f.noise_before.next = 1;
  EXPECT_EQ(Gather(Ask(CommandFrame('D'))).verdict, Verdict::NoStx);

  f.noise_inside.next = 1;
  EXPECT_EQ(Gather(Ask(GetVariableFrame(1))).verdict, Verdict::BadChecksum);

  f.oversize_reply.next = 1;
  Bytes big = Ask(GetVariableFrame(1));
  EXPECT_GT(big.size(), 255u);
  EXPECT_EQ(Gather(big).verdict, Verdict::Overflow);

  f.lose_reply.next = 1;
  EXPECT_TRUE(Ask(CommandFrame('D')).empty());
  EXPECT_EQ(Gather(Ask(CommandFrame('D'))).verdict, Verdict::Data) << "only one reply was lost";
  EXPECT_EQ(link.Count().lost_replies, 1u);
  EXPECT_EQ(link.Count().damaged_replies, 1u) << "a noise byte is no checksum the controller damaged";

  f.nak_command.next = 1;
  EXPECT_EQ(Gather(Ask(CommandFrame('J'))).verdict, Verdict::Nak);
  EXPECT_FALSE(controller.Motor().On()) << "a NAK'd command is not carried out";

  f.line_error.next = 1;
  f.line_error_code = 1009;
  Ask(CommandFrame('D'));
  EXPECT_EQ(line.line_errors, std::vector<int>{1009});
}

// A targeted fault strikes only the frames it names, as many times as it is told, and
// the frames of other commands and variables in between go through untouched.
TEST_F(ConformanceTest, TargetedFaultsStrikeOnlyTheFramesTheyName) {
  using Kind = TargetedFault::Kind;
  struct Case {
    const char* name;
    TargetedFault rule;
    Bytes struck;  // a frame the rule names
    Verdict healthy;
    Verdict faulted;  // Incomplete: nothing came back
  };
  const Case cases[] = {
      {"nak Motor Off", {Kind::Nak, 2, 'K', -1}, CommandFrame('K'), Verdict::Ack, Verdict::Nak},
      {"lose Motor Off", {Kind::Lose, 2, 'K', -1}, CommandFrame('K'), Verdict::Ack, Verdict::Incomplete},
      {"damage Motor Off's ACK", {Kind::Checksum, 2, 'K', -1}, CommandFrame('K'), Verdict::Ack, Verdict::Incomplete},
      {"nak a read of 227", {Kind::Nak, 2, 0, 227}, GetVariableFrame(227), Verdict::Data, Verdict::Nak},
      {"lose a read of 227", {Kind::Lose, 2, 0, 227}, GetVariableFrame(227), Verdict::Data, Verdict::Incomplete},
      {"damage a read of 227", {Kind::Checksum, 2, 0, 227}, GetVariableFrame(227), Verdict::Data, Verdict::BadChecksum},
      {"nak a write of 201", {Kind::Nak, 2, 0, 201}, WriteFrame(201, "252.5 lbf"), Verdict::Ack, Verdict::Nak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller.Faults().targeted = {c.rule};
    for (int strike = 0; strike < 2; ++strike) {
      EXPECT_EQ(Gather(Ask(CommandFrame('J'))).verdict, Verdict::Ack) << "another command";
      EXPECT_EQ(Gather(Ask(GetVariableFrame(226))).verdict, Verdict::Data) << "another variable";
      Ask({0x06});
      EXPECT_EQ(Gather(Ask(c.struck)).verdict, c.faulted) << "strike " << strike;
    }
    EXPECT_TRUE(controller.Faults().targeted.empty()) << "a spent rule is gone";
    EXPECT_EQ(Gather(Ask(c.struck)).verdict, c.healthy) << "after the rule is spent";
    Ask({0x06});
  }

  // A damaged data reply that the host refuses goes out again, and the rule strikes
  // the resend too: each reply to the named frame counts.
  controller.Faults().targeted = {{Kind::Checksum, 2, 0, 227}};
  EXPECT_EQ(Gather(Ask(GetVariableFrame(227))).verdict, Verdict::BadChecksum);
  EXPECT_EQ(Gather(Ask({0x15})).verdict, Verdict::BadChecksum);
  EXPECT_EQ(Gather(Ask({0x15})).verdict, Verdict::Data);
}

// A silent controller takes in nothing and answers nothing, but the machine keeps
// running; once it is back it answers again.
TEST_F(ConformanceTest, ASilentControllerHearsNothingAndComesBack) {
  EXPECT_EQ(Gather(Ask(CommandFrame('J'))).verdict, Verdict::Ack);
  controller.Faults().silent = true;
  EXPECT_TRUE(Ask(CommandFrame('K')).empty());
  EXPECT_TRUE(Ask(CommandFrame('D')).empty());
  EXPECT_TRUE(controller.Motor().On()) << "the Motor Off it did not hear is not carried out";
  controller.Faults().silent = false;
  EXPECT_EQ(Gather(Ask(CommandFrame('K'))).verdict, Verdict::Ack);
  EXPECT_FALSE(controller.Motor().On());
}

TEST_F(ConformanceTest, DeviceFaultBitsShowInTheStatusRecord) {
  controller.Faults().fault_bits = (1u << 6) | (1u << 13);
  auto bits = StatusBitsOf(AskData(CommandFrame('D')));
  ASSERT_TRUE(bits);
  EXPECT_EQ(*bits, "0100001000000100");  // lifts down (bit 1), bits 6 and 13
}

}  // namespace
}  // namespace quorlex::sim
