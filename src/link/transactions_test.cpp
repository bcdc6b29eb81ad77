/*
 * Runs whole controller transactions over a simulated line: a peer plays back scripted replies and
 * records each frame written to it with its time. The tests compare the returned status, the exact
 * frames, the error counters, the log lines and ctx.store. InterfaceMahaCommand waits by itself
 * until the end, while the tests of IssueInternalCommand must run the clock and call
 * CheckMahaCmdSts themselves. With no reply scripted the transaction times out.
 */
#include "link/transactions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "link/command_frames.h"
#include "link/link_test_support.h"
#include "link/variable_catalogue.h"
#include "support/hex_text.h"

namespace quorlex::link_test {
namespace {

// A query is B4 11, the command letter and a closing 05; a plain command such as Motor On has no
// closing byte.
const Bytes kGetStatus{0xB4, 0x11, 0x44, 0x05};
// The variable number travels as three ASCII digits, here "001".
const Bytes kGetRollDiameter{0xB4, 0x11, 0x45, 0x30, 0x30, 0x31, 0x05};
const Bytes kAck{0x06};
const Bytes kNak{0x15};
// Ends in "$" like a complete response but does not begin with STX, so it is turned down before
// its checksum is looked at.
const Bytes kNotStx = B("AB$");

Bytes StatusReply(const char* bits = "1000000000000001") { return DataReply(bits); }
// 2173 steps of 0.1 mm are 217.3 mm, or 8.555 in, the value the tests expect in the store.
Bytes RollDiameterReply() { return DataReply("001=2173 0.1 mm\r\x17"); }

// The reply with its second checksum character changed.
Bytes Damaged(Bytes reply) {
  // The reply ends with two checksum characters and "$", so this is the second of them. Flipping
  // one bit gives a different character whatever it was, so the check is sure to fail.
  reply[reply.size() - 2] ^= 0x01;
  return reply;
}

// Replies are used up in order, one for each command frame or NAK; an ACK sent by the host takes
// none.
class TransactionsTest : public LinkTest {
 protected:
  // The lines logged after the first one that is exactly line.
  std::vector<std::string> LinesAfter(const std::string& line, std::size_t count) const {
    auto lines = LogLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == line) {
        // The end is clamped to the log's length, so fewer than count lines come back when the log
        // stops early. A line that is not found gives an empty list, which fails the comparison.
        return {lines.begin() + static_cast<long>(i) + 1,
                lines.begin() + static_cast<long>(std::min(lines.size(), i + 1 + count))};
      }
    }
    return {};
  }

  // Counters move when a transaction fails, once for the whole transaction, not per try. One that
  // recovers after resends or NAKs must therefore leave them all at zero.
  void ExpectNoErrorCounted() const {
    const LinkState& link = ctx.link;
    EXPECT_EQ(link.TimeoutErrorCount, 0);
    EXPECT_EQ(link.ParseErrorCount, 0);
    EXPECT_EQ(link.NakCount, 0);
    EXPECT_EQ(link.ChecksumErrorCount, 0);
    EXPECT_EQ(link.DeviceErrorCount, 0);
    EXPECT_EQ(link.ConsecutiveTimeouts, 0);
  }
};

TEST_F(TransactionsTest, AnAcknowledgedCommand) {
  peer.replies = {kAck};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::MotorOn, 0, 0.0f), 0);
  EXPECT_EQ(peer.writes, std::vector<Bytes>{Bytes({0xB4, 0x11, 0x4A})});
  // 32 is the idle code, set once the transaction is finished.
  EXPECT_EQ(ctx.link.CurrentCommand, 32);
  ExpectNoErrorCounted();
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Motor On"));
  EXPECT_TRUE(Logged("SCOMMPUT-Cnt:03 Dat:[B4 11 4A]  [<B4><OC1>J]   DyneCmd[J-Motor On]"));
  EXPECT_TRUE(Logged("CheckMahaCmdSts-Sts:ACK Cnt:01 Dat:[06]"));
  EXPECT_TRUE(Logged("CheckMahaCmdSts-Sts:ACK Cnt:01 ASC:[<ACK>]"));
  // This line comes from CompleteSuccess and is written for the command letters in its trace list;
  // J is one of them.
  EXPECT_TRUE(Logged("Internal Dyne Cmd[J-Motor On]"));
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Motor On Processed"));
}

TEST_F(TransactionsTest, AVariableReadIsParsedAcknowledgedAndStored) {
  peer.replies = {RollDiameterReply()};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetVariable, ROLLDIAMETER, 0.0f), 0);
  platform.RunFor(20);  // the ACK crosses the line
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetRollDiameter, kAck}));
  EXPECT_NEAR(ctx.store.RollDiameter, 8.555f, 0.001f);
  ExpectNoErrorCounted();
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Get Variable (001-ROLLDIAMETER)"));
  // The handshake's log line names the command it belongs to, with the variable number read from
  // slot 0.
  EXPECT_TRUE(Logged("SCOMMPUT-Cnt:01 Dat:[06]  [<ACK>]   DyneCmd[E-Get Variable (001-ROLLDIAMETER)]"));
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Get Variable Processed (Num:001 Val:2173.000 Unit:'0.1 mm')"));
  // Get Variable is not in the trace list, so its completion shows in the "Processed" line alone.
  EXPECT_EQ(CountLogged("Internal Dyne Cmd"), 0);
}

// The value text "&H1F" is read as 0, not as 31. It is not a parse error: the transaction succeeds
// and 0 is stored.
TEST_F(TransactionsTest, ARadixLiteralInAReplyIsStoredAsZero) {
  peer.replies = {DataReply("209=&H1F mph\r\x17")};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetVariable, SPEED, 0.0f), 0);
  EXPECT_EQ(ctx.store.PrimarySpeedMPH, 0.0f);
  EXPECT_TRUE(Logged("Get_Variable-Cmd:E Var:209-SPEED  ZorvelNum:209, Raw:0.000, Zorvel:0.000"));
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Get Variable Processed (Num:209 Val:0.000 Unit:'mph')"));
}

// Character k of the reply is bit k, so the first and the last character set bits 0 and 15.
TEST_F(TransactionsTest, AStatusIsStored) {
  peer.replies = {StatusReply("1000000000000001")};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  platform.RunFor(20);  // the ACK crosses the line
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kAck}));
  EXPECT_TRUE(ctx.store.DyneStatusBits[0]);
  EXPECT_FALSE(ctx.store.DyneStatusBits[1]);
  EXPECT_TRUE(ctx.store.DyneStatusBits[15]);
}

TEST_F(TransactionsTest, AWriteIsSentWithItsChecksumAndAcknowledged) {
  peer.replies = {kAck};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::WriteVariable, SPEEDTARGET, 25.0f), 0);
  // The checksum is the XOR of the bytes from 11 through 17 (hex), which is 0E; the leading B4 is
  // left out. The literal is split because a \x escape takes in every hex digit that follows, so
  // "\x170E" would be one character.
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{Bytes{0xB4, 0x11} + B("F200=25.0 mph\r\x17" "0E$")}));
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Write Variable"));
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Write Variable Processed"));
}

TEST_F(TransactionsTest, AValueThatDoesNotConvertIsNeitherSentNorStored) {
  // A torque write before the roll diameter is known has no value in pounds-force.
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::WriteVariable, TORQUETARGET, 100.0f), 2);
  EXPECT_TRUE(peer.writes.empty());
  EXPECT_TRUE(Logged("Write Variable refused: 201-TORQUETARGET value 100 does not convert to the controller's units "
                     "(Division by zero), nothing sent"));
  // A refused write never becomes a transaction, so it is logged but not counted as a device
  // error.
  ExpectNoErrorCounted();
  // A reply whose value does not convert is acknowledged, once, and not asked for again;
  // the read fails and the stored value stays.
  ctx.store.BaseInertia = 2204.62f;
  // 3e38 kg fits a Single, but times 2.2046 it is about 6.6e38 lb, above the largest Single of
  // about 3.4e38.
  peer.replies = {DataReply("006=3e38 kg\r\x17")};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetVariable, BASEINERTIA, 0.0f), 8);
  platform.RunFor(20);
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{Bytes{0xB4, 0x11} + B("E006\x05"), kAck}));
  EXPECT_TRUE(Logged("modMain: ScaleConvertData (103_0)-ERROR-Code:6"));
  EXPECT_TRUE(Logged("Parse Error: Count[1] - Overflow in modMain: ScaleConvertData (103_0)"));
  EXPECT_EQ(ctx.store.BaseInertia, 2204.62f);
  EXPECT_EQ(ctx.link.ParseErrorCount, 1);
  // "Processed" means that the transaction ended, not that it succeeded; it is written here
  // although the status is 8.
  EXPECT_EQ(CountLogged("InterfaceMahaCommand: Get Variable Processed"), 1);
}

// A bad checksum is answered with NAK, which asks for the reply again; the command frame itself is
// not sent a second time.
TEST_F(TransactionsTest, ADamagedChecksumIsAskedForAgainWithNak) {
  peer.replies = {Damaged(RollDiameterReply()), RollDiameterReply()};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetVariable, ROLLDIAMETER, 0.0f), 0);
  platform.RunFor(20);  // the ACK crosses the line
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetRollDiameter, kNak, kAck}));
  EXPECT_NEAR(ctx.store.RollDiameter, 8.555f, 0.001f);
  ExpectNoErrorCounted();
  EXPECT_TRUE(Logged("SCOMMPUT-Cnt:01 Dat:[15]  [<15>]   DyneCmd[E-Get Variable (001-ROLLDIAMETER)]"));
}

TEST_F(TransactionsTest, ChecksumsDamagedThreeTimesEndWithStatus3) {
  peer.replies = {Damaged(StatusReply()), Damaged(StatusReply()), Damaged(StatusReply())};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 3);
  // Two NAKs are allowed. The third damaged reply ends the transaction without another one.
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kNak, kNak}));
  EXPECT_EQ(ctx.link.ChecksumErrorCount, 1);
  // Still at its starting value of -1, so no damaged status reached the store.
  EXPECT_EQ(ctx.store.StatusCount, -1);
  Bytes last = Damaged(StatusReply());
  EXPECT_EQ(LinesAfter("Checksum Error: Count[1]", 2),
            (std::vector<std::string>{"Cmd[D-Get Status]", HexDump(last.data(), static_cast<int>(last.size()))}));
}

TEST_F(TransactionsTest, ThreeTimeOutsGiveStatus4AndOneCount) {
  // No replies are scripted, so all three sends run into the time-out.
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 4);
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kGetStatus, kGetStatus}));
  // Each send waits out the 300 ms time-out, then pauses 200 ms before the next.
  ASSERT_EQ(peer.writeTimesMs.size(), 3u);
  EXPECT_GE(peer.writeTimesMs[1] - peer.writeTimesMs[0], 500);
  EXPECT_GE(peer.writeTimesMs[2] - peer.writeTimesMs[1], 500);
  EXPECT_EQ(ctx.link.TimeoutErrorCount, 1);
  EXPECT_EQ(ctx.link.ConsecutiveTimeouts, 1);
  EXPECT_EQ(CountLogged("Timeout Error:"), 1);
  EXPECT_TRUE(Logged("Timeout Error: Count[1] Cmd[D-Get Status]"));
  // The response buffer is empty at a time-out, so the count is 00 and the dump has no bytes.
  EXPECT_TRUE(Logged("CheckMahaCmdSts-Sts:Timeout Cnt:00 Dat:[]"));
  EXPECT_EQ(ctx.link.CurrentCommand, 32);
}

// Without STX the host repeats the whole command instead of sending NAK. Three sends are the
// limit: the first and two resends.
TEST_F(TransactionsTest, AMissingStxOnEveryTryGivesStatus2) {
  peer.replies = {kNotStx, kNotStx, kNotStx};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 2);
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kGetStatus, kGetStatus}));
  EXPECT_EQ(ctx.link.DeviceErrorCount, 1);
  // The dump shows the bytes of the last try.
  EXPECT_EQ(LinesAfter("Device Error: Count[1]", 2),
            (std::vector<std::string>{"Cmd[D-Get Status]", "[41 42 24]"}));
}

TEST_F(TransactionsTest, AMissingStxOnceIsResentAndThenAccepted) {
  peer.replies = {kNotStx, StatusReply()};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  platform.RunFor(20);  // the ACK crosses the line
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kGetStatus, kAck}));
  ExpectNoErrorCounted();
}

// The space makes the bits unreadable, but the checksum is right. The command is therefore resent
// after 200 ms, and no NAK goes out.
TEST_F(TransactionsTest, AParseErrorIsResent) {
  peer.replies = {StatusReply("00000000 0000000"), StatusReply("1000000000000000")};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  platform.RunFor(20);  // the ACK crosses the line
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kGetStatus, kAck}));
  ASSERT_EQ(peer.writeTimesMs.size(), 3u);
  EXPECT_GE(peer.writeTimesMs[1] - peer.writeTimesMs[0], 200);
  EXPECT_TRUE(ctx.store.DyneStatusBits[0]);
  ExpectNoErrorCounted();
}

TEST_F(TransactionsTest, ParseErrorsOnEveryTryGiveStatus8) {
  Bytes bad = StatusReply("00000000 0000000");
  peer.replies = {bad, bad, bad};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 8);
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kGetStatus, kGetStatus}));
  EXPECT_EQ(ctx.link.ParseErrorCount, 1);
  // The parser's own message becomes part of the log line, ahead of the command and the dump.
  EXPECT_EQ(LinesAfter("Parse Error: Count[1] - Error Parsing Dyne Status Data", 2),
            (std::vector<std::string>{"Cmd[D-Get Status]", HexDump(bad.data(), static_cast<int>(bad.size()))}));
}

TEST_F(TransactionsTest, ANakIsRetriedAfterAPauseThatIsLongerForTheLifts) {
  struct Case {
    std::int32_t command;
    std::int64_t pauseMs;
  };
  for (const Case& c : {Case{DyneCmd::RaiseLifts, 500}, Case{DyneCmd::LowerLifts, 500}, Case{DyneCmd::MotorOn, 200}}) {
    // Clears the record of the previous case, so that entries 0 and 1 are this command's two
    // sends.
    peer.writes.clear();
    peer.writeTimesMs.clear();
    peer.replies = {kNak, kAck};
    EXPECT_EQ(InterfaceMahaCommand(ctx, c.command, 0, 0.0f), 0) << c.command;
    Bytes frame{0xB4, 0x11, static_cast<std::uint8_t>(c.command)};
    EXPECT_EQ(peer.writes, (std::vector<Bytes>{frame, frame})) << c.command;
    ASSERT_EQ(peer.writeTimesMs.size(), 2u);
    std::int64_t gap = peer.writeTimesMs[1] - peer.writeTimesMs[0];
    EXPECT_GE(gap, c.pauseMs) << c.command;
    // The upper limit matters as well: without it, a Motor On that waited the 500 ms of the lifts
    // would pass.
    EXPECT_LT(gap, c.pauseMs + 50) << c.command;
  }
  ExpectNoErrorCounted();
}

// Status 5 raises NakCount, but the error log has no text for it, so the counter is the trace it
// leaves.
TEST_F(TransactionsTest, NaksOnEveryTryGiveStatus5WithoutAnErrorLine) {
  peer.replies = {kNak, kNak, kNak};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::MotorOff, 0, 0.0f), 5);
  EXPECT_EQ(peer.writes.size(), 3u);
  EXPECT_EQ(ctx.link.NakCount, 1);
  for (const char* error : {"Device Error", "Checksum Error", "Timeout Error", "Parse Error"}) {
    EXPECT_EQ(CountLogged(error), 0) << error;
  }
}

TEST_F(TransactionsTest, AnOverlongResponseIsADeviceError) {
  // 300 bytes without "$" never form a complete response. Each of the three sends needs such a
  // reply, since the frame is resent twice.
  peer.replies = {Bytes(300, 'x'), Bytes(300, 'x'), Bytes(300, 'x')};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 2);
  EXPECT_EQ(ctx.link.DeviceErrorCount, 1);
}

TEST_F(TransactionsTest, CompletedCommandsSetTheRegulatorAndLiftFlags) {
  struct Case {
    std::int32_t command;
    bool regulatorOn;
    bool liftEnable;
  };
  // The order matters, because each command changes one flag and the other keeps its value: Raise
  // Lifts expects the regulator still on from the case before.
  const Case cases[] = {{DyneCmd::SpeedRegulatorOn, true, false}, {DyneCmd::RegulatorOff, false, false},
                        {DyneCmd::TorqueRegulatorOn, true, false}, {DyneCmd::RaiseLifts, true, true},
                        {DyneCmd::DriveRegulatorOn, true, true},   {DyneCmd::LowerLifts, true, false},
                        {DyneCmd::RegulatorOff, false, false},     {DyneCmd::ASMRegulatorOn, true, false}};
  for (const Case& c : cases) {
    peer.replies = {kAck};
    EXPECT_EQ(InterfaceMahaCommand(ctx, c.command, 0, 0.0f), 0);
    EXPECT_EQ(ctx.store.RegulatorOn, c.regulatorOn) << c.command;
    EXPECT_EQ(ctx.store.LiftEnable, c.liftEnable) << c.command;
  }
}

// The flags are set when a command completes, not when it is sent, so a refused one must not
// change them.
TEST_F(TransactionsTest, AFailedRaiseLiftsLeavesTheLiftFlag) {
  peer.replies = {kNak, kNak, kNak};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::RaiseLifts, 0, 0.0f), 5);
  EXPECT_FALSE(ctx.store.LiftEnable);
}

TEST_F(TransactionsTest, OnlyCommandsWithoutDataReportTheirCompletion) {
  // All eight letters are accepted commands, but the last four are not in the trace list, so four
  // lines are expected.
  for (std::int32_t command : {'0', '9', 'V', 'b', 'C', 'G', 'X', '7'}) {
    peer.replies = {kAck};
    EXPECT_EQ(InterfaceMahaCommand(ctx, command, 0, 0.0f), 0);
  }
  EXPECT_TRUE(Logged("Internal Dyne Cmd[0-Regulator Off]"));
  EXPECT_TRUE(Logged("Internal Dyne Cmd[9-Reset Distance]"));
  EXPECT_TRUE(Logged("Internal Dyne Cmd[V-Auto Offset Adjust Normal]"));
  EXPECT_TRUE(Logged("Internal Dyne Cmd[b-Belt Compensation Off]"));
  EXPECT_EQ(CountLogged("Internal Dyne Cmd"), 4);
}

TEST_F(TransactionsTest, AnUnknownCommandSendsNothing) {
  // Tries letters outside the command alphabet as well as 0 and 300, which are not letters at all.
  for (std::int32_t command : {std::int32_t{'W'}, std::int32_t{'Z'}, std::int32_t{'c'}, 0, 300}) {
    EXPECT_EQ(InterfaceMahaCommand(ctx, command, 0, 0.0f), 6) << command;
  }
  // Lets simulated time pass, so that a frame sent by mistake would have reached the peer before
  // the check.
  platform.RunFor(400);
  EXPECT_TRUE(peer.writes.empty());
  EXPECT_EQ(CountLogged("InterfaceMahaCommand"), 0);
}

TEST_F(TransactionsTest, NotConnectedSendsNothing) {
  ctx.Connected = false;
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 7);
  // The connection is checked before the command, so an unknown letter also gives 7 here and not
  // 6.
  EXPECT_EQ(InterfaceMahaCommand(ctx, 'W', 0, 0.0f), 7);
  platform.RunFor(400);
  EXPECT_TRUE(peer.writes.empty());
  EXPECT_EQ(CountLogged("InterfaceMahaCommand"), 0);
}

TEST_F(TransactionsTest, AClosedPortGivesStatus2WithoutWaiting) {
  ctx.comm->MahaComm->SetPortOpen(false);
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 2);
  EXPECT_TRUE(peer.writes.empty());
  EXPECT_TRUE(Logged("InterfaceMahaCommand: Get Status"));
  // The opening line is logged before the send. The refused send leaves a status other than 0, so
  // the wait and its "Processed" line are skipped.
  EXPECT_EQ(CountLogged("InterfaceMahaCommand: Get Status Processed"), 0);
}

TEST_F(TransactionsTest, AWriteOfAValueTheControllerCannotTakeSendsNothing) {
  // With the constant known, torque targets can be converted, so these cases fail because of their
  // values and not because of a division by zero.
  ctx.store.TorqueHPConstant = 133.67f;
  struct Case {
    std::uint8_t varNum;
    float value;
    const char* line;
  } cases[] = {
      {SPEEDTARGET, NAN, "Write Variable refused: 200-SPEEDTARGET value -1.#IND is not a finite number, nothing sent"},
      {TORQUETARGET, INFINITY, "Write Variable refused: 201-TORQUETARGET value 1.#INF is not a finite number, nothing sent"},
      {PARASITIC_LOSSES_A, -INFINITY,
       "Write Variable refused: 051-PARASITIC_LOSSES_A value -1.#INF is not a finite number, nothing sent"},
      {BASEINERTIA, -NAN, "Write Variable refused: 006-BASEINERTIA value -1.#IND is not a finite number, nothing sent"},
      // The controller keeps these in 16 bits: 65531 kg would read back as -5 kg.
      {BASEINERTIA, 144470.0f,
       "Write Variable refused: 006-BASEINERTIA value 144470 gives 65531 kg, beyond the controller's 16 bits "
       "(-32768 to 32767), nothing sent"},
      {PARASITIC_LOSSES_A, -40000.0f,
       "Write Variable refused: 051-PARASITIC_LOSSES_A value -40000 gives -40000, beyond the controller's 16 bits "
       "(-32768 to 32767), nothing sent"},
      {TORQUETARGET, -3e38f,
       "Write Variable refused: 201-TORQUETARGET value -3E+38 does not convert to the controller's units (Overflow), "
       "nothing sent"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::WriteVariable, c.varNum, c.value), 2) << c.line;
    EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::WriteVariable, c.varNum, c.value), 2) << c.line;
    // Both entry points share the check, so each case logs its line twice.
    EXPECT_EQ(CountLogged(c.line), 2) << c.line;
  }
  platform.RunFor(1000);
  EXPECT_TRUE(peer.writes.empty());
  // The refusal comes before the port is touched, so not even a failed send is logged.
  EXPECT_EQ(CountLogged("SCOMMPUT"), 0);
  EXPECT_EQ(CountLogged("InterfaceMahaCommand: Write Variable Processed"), 0);
  ExpectNoErrorCounted();
  // The link is left as it was: the next write goes out as usual.
  peer.replies = {kAck};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::WriteVariable, SPEEDTARGET, 25.0f), 0);
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{Bytes{0xB4, 0x11} + B("F200=25.0 mph\r\x17" "0E$")}));
}

TEST_F(TransactionsTest, EveryCounterStartsAgainAtZeroAfter999999) {
  struct Case {
    const char* kind;
    std::vector<Bytes> replies;
    std::int32_t status;
    // Points to the counter that this kind of failure raises, so that one loop can preset and
    // check all five.
    std::int32_t LinkState::*counter;
  };
  // "2" is neither 0 nor 1, so the status fails to parse although its checksum is right.
  const Bytes badStatus = StatusReply("2000000000000000");
  const Case cases[] = {
      {"device", {kNotStx, kNotStx, kNotStx}, 2, &LinkState::DeviceErrorCount},
      {"checksum", {Damaged(StatusReply()), Damaged(StatusReply()), Damaged(StatusReply())}, 3,
       &LinkState::ChecksumErrorCount},
      {"timeout", {}, 4, &LinkState::TimeoutErrorCount},
      {"nak", {kNak, kNak, kNak}, 5, &LinkState::NakCount},
      {"parse", {badStatus, badStatus, badStatus}, 8, &LinkState::ParseErrorCount},
  };
  for (const Case& c : cases) {
    ctx.link.*c.counter = 999999;
    peer.replies.assign(c.replies.begin(), c.replies.end());
    EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), c.status) << c.kind;
    EXPECT_EQ(ctx.link.*c.counter, 0) << c.kind;
  }
  // The counter is raised before the line is written, so the line shows 0, the value after the
  // wrap.
  EXPECT_TRUE(Logged("Timeout Error: Count[0] Cmd[D-Get Status]"));
}

// Two counters are at work: the total keeps growing, while the run of consecutive time-outs
// decides whether a line is logged. Lines stop once the run is longer than 10.
TEST_F(TransactionsTest, TheEleventhTimeOutInARowIsCountedButNotLogged) {
  for (int i = 0; i < 11; ++i) EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 4);
  EXPECT_EQ(ctx.link.TimeoutErrorCount, 11);
  EXPECT_EQ(ctx.link.ConsecutiveTimeouts, 11);
  EXPECT_EQ(CountLogged("Timeout Error:"), 10);
  EXPECT_TRUE(Logged("Timeout Error: Count[10] Cmd[D-Get Status]"));

  // Any other outcome ends the run; the next time-out is logged again.
  peer.replies = {kNak, kNak, kNak};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 5);
  EXPECT_EQ(ctx.link.ConsecutiveTimeouts, 0);
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 4);
  // The total went on from 11 to 12, but the run is back at 1, so the line appears again.
  EXPECT_TRUE(Logged("Timeout Error: Count[12] Cmd[D-Get Status]"));
  peer.replies = {StatusReply()};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  EXPECT_EQ(ctx.link.ConsecutiveTimeouts, 0);
  EXPECT_EQ(ctx.link.TimeoutErrorCount, 12);
}

TEST_F(TransactionsTest, TheInternalPathSendsAndIsAdvancedByChecks) {
  peer.replies = {StatusReply()};
  EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  EXPECT_TRUE(ctx.DyneReadingsBusy);
  // No time has passed since the send, so the response is still awaited and the check changes
  // nothing.
  EXPECT_FALSE(CheckMahaCmdSts(ctx));
  // The clock moves when a test runs it; without this the reply would never arrive.
  platform.RunFor(50);
  EXPECT_TRUE(CheckMahaCmdSts(ctx));
  EXPECT_EQ(ctx.link.CommandStatus, 0);
  EXPECT_EQ(ctx.link.CurrentCommand, 32);
  platform.RunFor(20);
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kAck}));
  EXPECT_TRUE(ctx.store.DyneStatusBits[15]);
}

// The update cycle sends its next poll in the same tick that acknowledged a reply.
TEST_F(TransactionsTest, TheAckOfAReplyReachesTheDeviceWhenTheNextCommandFollowsAtOnce) {
  // Two replies serve three writes: the ACK sent between the commands is not answered.
  peer.replies = {StatusReply(), kAck};
  EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  platform.RunFor(50);
  EXPECT_TRUE(CheckMahaCmdSts(ctx));
  EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::MotorOn, 0, 0.0f), 0);
  platform.RunFor(50);
  EXPECT_TRUE(CheckMahaCmdSts(ctx));
  EXPECT_EQ(ctx.link.CommandStatus, 0);
  // Starting a command resets the port buffers. The ACK must be in this list, ahead of the new
  // frame, or the reset would have thrown it away.
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kAck, Bytes{0xB4, 0x11, 'J'}}));
}

// The connection flag is checked in InterfaceMahaCommand and not on this path, so a command can go
// out while Connected is false.
TEST_F(TransactionsTest, TheInternalPathWorksWithoutAConnection) {
  ctx.Connected = false;
  peer.replies = {kAck};
  EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::MotorOn, 0, 0.0f), 0);
  platform.RunFor(50);
  EXPECT_TRUE(CheckMahaCmdSts(ctx));
  EXPECT_EQ(ctx.link.CommandStatus, 0);
}

TEST_F(TransactionsTest, TheInternalPathRefusesUnknownCommandsAndClosedPorts) {
  EXPECT_EQ(IssueInternalCommand(ctx, 'W', 0, 0.0f), 6);
  EXPECT_FALSE(ctx.DyneReadingsBusy);
  ctx.comm->MahaComm->SetPortOpen(false);
  EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 2);
  // The busy flag is set before the send and stays set when the port refuses it. After a status of
  // 2 it is left to the caller to clear.
  EXPECT_TRUE(ctx.DyneReadingsBusy);
  platform.RunFor(400);
  EXPECT_TRUE(peer.writes.empty());
}

TEST_F(TransactionsTest, AResendThatThePortRefusesIsADeviceError) {
  EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  // Just past the 300 ms time-out, so the response state is a time-out that has not been handled
  // yet.
  platform.RunFor(310);
  ASSERT_EQ(ctx.link.ResponseStatus, 2);
  ctx.comm->MahaComm->SetPortOpen(false);
  EXPECT_TRUE(CheckMahaCmdSts(ctx));
  // The time-out first sets status 4, and then the refused resend replaces it with 2. The failure
  // is therefore counted as a device error and not as a time-out.
  EXPECT_EQ(ctx.link.CommandStatus, 2);
  EXPECT_EQ(ctx.link.DeviceErrorCount, 1);
  EXPECT_EQ(ctx.link.TimeoutErrorCount, 0);
}

TEST_F(TransactionsTest, ANakRequestThatThePortRefusesEndsTheTransaction) {
  peer.replies = {Damaged(StatusReply())};
  EXPECT_EQ(IssueInternalCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 0);
  platform.RunFor(50);
  // State 6 is a complete data response. The port is closed after it arrived, so it is the NAK
  // that fails and not the read.
  ASSERT_EQ(ctx.link.ResponseStatus, 6);
  ctx.comm->MahaComm->SetPortOpen(false);
  EXPECT_TRUE(CheckMahaCmdSts(ctx));
  EXPECT_EQ(ctx.link.CommandStatus, 2);
  EXPECT_EQ(ctx.link.DeviceErrorCount, 1);
  // The refused NAK never reaches the peer, and the host gives up at once instead of waiting for a
  // reply nobody was asked for.
  EXPECT_EQ(peer.writes, std::vector<Bytes>{kGetStatus});
}

// Two bytes leave no room for the two checksum characters. The length is tested first, because
// reading them from a count of 2 would start at index -1. The reply then takes the same NAK path
// as a damaged one.
TEST_F(TransactionsTest, AResponseTooShortForAChecksumIsAChecksumError) {
  const Bytes stxDollar{0x02, '$'};
  peer.replies = {stxDollar, stxDollar, stxDollar};
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetStatus, 0, 0.0f), 3);
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{kGetStatus, kNak, kNak}));
  EXPECT_EQ(ctx.link.ChecksumErrorCount, 1);
}

}  // namespace
}  // namespace quorlex::link_test
