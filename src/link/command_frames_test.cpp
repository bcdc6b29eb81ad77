/*
 * Checks the frame builder at two levels and the sending around it. Build calls BuildCommandFrame
 * on a local buffer and slots, which shows that a frame depends on its arguments alone. The
 * fixture starts a command through the transaction layer on a simulated platform and compares the
 * bytes that arrive at the peer. Further tests cover the names, the alphabet, the checksum, the
 * firmware version trace, and the state that SendCommand and SendHandshake leave for the reply.
 */
#include "link/command_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "link/command_send.h"
#include "link/link_test_support.h"
#include "link/transactions.h"
#include "link/variable_catalogue.h"
#include "platform/runtime_error.h"

namespace quorlex::link_test {
namespace {

// Makes code the command in flight with slot 0 as a transaction start leaves it.
void SetCommand(ProcessContext& ctx, std::int32_t code, std::uint8_t varNum = 0, float value = 0.0f) {
  ctx.comm->ResetCommBuffers(false, true);
  ctx.link.CurrentCommand = code;
  VariableSlot& slot0 = ctx.variables.VariableSlots[0];
  slot0.VarNum = varNum;
  // Only a write brings a value of its own; for other commands the slot's value and its Valid flag
  // are left untouched.
  if (code == DyneCmd::WriteVariable) {
    slot0.Value = value;
    slot0.Valid = true;
  }
}

// Adds a way to start one command and read back its frame as the controller sees it.
class CommandFramesTest : public LinkTest {
 protected:
  // The bytes that reach the controller when the command is started.
  Bytes OnTheLine(std::int32_t code, std::uint8_t varNum = 0, float value = 0.0f) {
    // Earlier writes are dropped so that front() below is the frame of this command.
    peer.writes.clear();
    EXPECT_EQ(IssueInternalCommand(ctx, code, varNum, value), 0);
    platform.RunFor(100);  // a full 60-byte frame takes 62.5 ms at 9600 baud
    // Calling front() on an empty vector is undefined, so a command that sent nothing yields an
    // empty frame and fails the comparison instead.
    return peer.writes.empty() ? Bytes{} : peer.writes.front();
  }
};

TEST(CmdName, NamesTheCatalogue) {
  const std::pair<std::int32_t, const char*> names[] = {
      {48, "Regulator Off"},         {49, "Speed Regulator On"},        {50, "Torque Regulator On"},
      {51, "Drive Regulator On"},    {52, "ASM Regulator On"},          {53, "Raise Lifts"},
      {54, "Lower Lifts"},           {57, "Reset Distance"},            {65, "Augmented Breaking On"},
      {66, "Augmented Breaking Off"}, {67, "Get Test Values"},          {68, "Get Status"},
      {69, "Get Variable"},          {70, "Write Variable"},            {71, "Restraint System Stop"},
      {72, "Stop Watch 1 On"},       {73, "Stop Watch 1 Off"},          {74, "Motor On"},
      {75, "Motor Off"},             {76, "Calibrate Zero Point"},      {77, "Calibrate Amplification"},
      {78, "Stop Zero Amp Calibration"}, {79, "IGBT Test On"},          {80, "IGBT Test Off"},
      {81, "Variable Load Regulator On"}, {82, "Stop Watch 2 On"},      {83, "Stop Watch 2 Off"},
      {84, "Auto Offset Adjust On"}, {85, "Auto Offset Ajust Off"},     {86, "Auto Offset Adjust Normal"},
      {88, "12 Volt On"},            {89, "12 Volt Off"},               {97, "Belt Compensation On"},
      {98, "Belt Compensation Off"}, {55, "??"},                        {56, "??"},
      {87, "??"},                    {90, "??"},                        {32, "??"},
      {0, "??"},                     {-1, "??"},                        {1000, "??"}};
  for (auto [code, name] : names) EXPECT_EQ(CmdName(code), name) << code;
}

TEST(CommandAlphabet, HoldsSevenAndEightButNeitherWNorZ) {
  for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVXYab")) EXPECT_TRUE(InCommandAlphabet(c)) << c;
  // 256 + 'D' has the low byte of 'D', so it is refused only if the range is checked before
  // narrowing to a character.
  for (std::int32_t code : {std::int32_t{'W'}, std::int32_t{'Z'}, std::int32_t{'c'}, std::int32_t{' '}, 0, -1, 256 + 'D'}) {
    EXPECT_FALSE(InCommandAlphabet(code)) << code;
  }
}

TEST(XorChecksum, GivesTwoUpperCaseHexDigits) {
  std::string result;
  const Bytes bytes{0x11, 0x46, 0x05, 0xFA};
  XorChecksum(bytes, 0, 2, result);
  // 0x11 ^ 0x46 = 0x57.
  EXPECT_EQ(result, "57");
  XorChecksum(bytes, 2, 1, result);
  // A single byte is its own checksum, and the leading zero is kept.
  EXPECT_EQ(result, "05");
  XorChecksum(bytes, 1, 3, result);
  // 0x46 ^ 0x05 = 0x43, and 0x43 ^ 0xFA = 0xB9.
  EXPECT_EQ(result, "B9");
  XorChecksum(bytes, 0, 0, result);
  // With no bytes the sum stays 0, and the previous "B9" in result is replaced.
  EXPECT_EQ(result, "00");
}

TEST(XorChecksum, RefusesARangePastTheEnd) {
  std::string result;
  const Bytes bytes{0x11, 0x46};
  // Start 1 plus 2 bytes would end at 3, one past the two bytes present.
  EXPECT_THROW(XorChecksum(bytes, 1, 2, result), RuntimeError);
}

// A frame built from the command and the slots alone, with the failures it reported.
struct Built {
  Bytes frame;
  std::vector<std::string> failures;  // "place-Code:n"
};

// Runs the builder on fresh slots and a 60-byte buffer, without context, port or log, and turns
// each failure into text that is easy to compare.
Built Build(std::int32_t code, std::uint8_t varNum, float value, FrameOptions options = {}) {
  VariableState variables;
  VariableSlot& slot0 = variables.VariableSlots[0];
  slot0.VarNum = varNum;
  if (code == DyneCmd::WriteVariable) {
    slot0.Value = value;
    slot0.Valid = true;
  }
  std::array<std::uint8_t, 60> buffer{};
  std::int16_t count = 0;
  Built built;
  // The builder has finished by the time the loop body runs, so count is final when the frame is
  // cut to length below.
  for (const RuntimeFailure& f : BuildCommandFrame(code, variables, options, buffer, count)) {
    built.failures.push_back(f.Place + "-Code:" + std::to_string(f.Number));
  }
  built.frame.assign(buffer.begin(), buffer.begin() + count);
  return built;
}

// Covers the frame shapes in one table: a bare command, a query with ENQ, a variable query in both
// number formats, and writes with and without a working conversion.
TEST(BuildCommandFrame, FramesFromTheCommandAndTheSlotsAlone) {
  using Failures = std::vector<std::string>;
  struct Case {
    std::int32_t code;
    std::uint8_t varNum;
    float value;
    FrameOptions options;
    Bytes frame;
    Failures failures;
  };
  // The literals are split after \x17 because a hex escape takes in as many hex digits as follow;
  // joined with "0E" it would no longer be the single byte ETB. In the last case the checksum "24"
  // belongs to the unconverted "100.0 lbf", as it is computed over the bytes actually written.
  const Case cases[] = {
      {DyneCmd::GetStatus, 0, 0, {}, {0xB4, 0x11, 0x44, 0x05}, {}},
      {DyneCmd::GetVariable, 1, 0, {}, {0xB4, 0x11, 0x45, 0x30, 0x30, 0x31, 0x05}, {}},
      {DyneCmd::GetVariable, 6, 0, {.ZeroFillVarNum = false}, Bytes{0xB4, 0x11} + B("E  6\x05"), {}},
      {DyneCmd::MotorOn, 0, 0, {}, {0xB4, 0x11, 0x4A}, {}},
      {'7', 0, 0, {}, {0xB4, 0x11, 0x37}, {}},
      {DyneCmd::WriteVariable, SPEEDTARGET, 25.0f, {}, Bytes{0xB4, 0x11} + B("F200=25.0 mph\r\x17" "0E$"), {}},
      {DyneCmd::WriteVariable, TORQUETARGET, 100.0f, {.TorqueHPConstant = 133.67f},
       Bytes{0xB4, 0x11} + B("F201=280.5 lbf\r\x17" "2A$"), {}},
      // Without the constant the conversion stops and the value goes out as given.
      {DyneCmd::WriteVariable, TORQUETARGET, 100.0f, {}, Bytes{0xB4, 0x11} + B("F201=100.0 lbf\r\x17" "24$"),
       {"modMain: ScaleConvertData (104_0)-Code:11"}},
  };
  for (const Case& c : cases) {
    const Built built = Build(c.code, c.varNum, c.value, c.options);
    EXPECT_EQ(built.frame, c.frame) << c.code;
    EXPECT_EQ(built.failures, c.failures) << c.code;
  }
}

TEST(BuildCommandFrame, AFrameThatDoesNotFitStopsAtTheEndOfTheBuffer) {
  const Built built = Build(DyneCmd::WriteVariable, DISTANCE, 3.0e38f);
  // The 7 opening bytes, 45 characters of number and the 8 bytes " miles", CR and ETB add up to
  // exactly 60.
  ASSERT_EQ(built.frame.size(), 60u);
  EXPECT_EQ(Bytes(built.frame.begin(), built.frame.begin() + 7), (Bytes{0xB4, 0x11} + B("F225=")));
  // The first checksum digit is thus the byte that finds no room, which is why the place is step
  // 328, where the checksum is appended.
  EXPECT_EQ(built.failures, std::vector<std::string>{"modMain: BuildCommSendBuffer (328)-Code:9"});
}

// Sends frames through the transaction layer, so starting a command must not alter what the
// builder produces.
TEST_F(CommandFramesTest, WorkedFrames) {
  struct Case {
    std::int32_t code;
    std::uint8_t varNum;
    Bytes frame;
  };
  const Case cases[] = {
      {DyneCmd::GetStatus, 0, {0xB4, 0x11, 0x44, 0x05}},
      {DyneCmd::GetTestValues, 0, {0xB4, 0x11, 0x43, 0x05}},
      {DyneCmd::GetVariable, 1, {0xB4, 0x11, 0x45, 0x30, 0x30, 0x31, 0x05}},
      {DyneCmd::GetVariable, 244, {0xB4, 0x11, 0x45, '2', '4', '4', 0x05}},
      {DyneCmd::MotorOn, 0, {0xB4, 0x11, 0x4A}},
      {DyneCmd::BeltCompensationOff, 0, {0xB4, 0x11, 'b'}},
      {'7', 0, {0xB4, 0x11, 0x37}},
  };
  for (const Case& c : cases) EXPECT_EQ(OnTheLine(c.code, c.varNum), c.frame) << c.code;
}

TEST_F(CommandFramesTest, VariableNumbersWithAndWithoutZeroFill) {
  struct Case {
    bool zeroFill;
    std::uint8_t varNum;
    const char* field;
  };
  // One, two and three digits in both formats: without zero fill 30 gets one space and 244 none,
  // so the field stays three characters wide.
  const Case cases[] = {{true, 6, "006"},  {false, 6, "  6"},   {true, 0, "000"},    {false, 0, "  0"},
                        {false, 30, " 30"}, {true, 244, "244"}, {false, 244, "244"}};
  for (const Case& c : cases) {
    // The setting is changed on the context between commands, so it has to be read anew for each
    // frame.
    ctx.ZeroFillVarNum = c.zeroFill;
    EXPECT_EQ(OnTheLine(DyneCmd::GetVariable, c.varNum), (Bytes{0xB4, 0x11, 'E'} + B(c.field) + Bytes{0x05}))
        << int(c.varNum) << c.zeroFill;
  }
}

TEST_F(CommandFramesTest, AWriteCarriesValueUnitAndChecksum) {
  EXPECT_EQ(OnTheLine(DyneCmd::WriteVariable, SPEEDTARGET, 25.0f), (Bytes{0xB4, 0x11} + B("F200=25.0 mph\r\x17" "0E$")));
  // The unit text carries its own leading space, which is the gap in "25.0 mph".
  EXPECT_EQ(ctx.variables.VariableSlots[0].RawUnits, " mph");
}

TEST_F(CommandFramesTest, AWriteWithoutZeroFillChecksumsTheSpaces) {
  ctx.ZeroFillVarNum = false;
  // 3000 lb is 1361 kg on the controller's side.
  EXPECT_EQ(OnTheLine(DyneCmd::WriteVariable, BASEINERTIA, 3000.0f), (Bytes{0xB4, 0x11} + B("F  6=1361\r\x17" "43$")));
  // 3000 lb is 1360.78 kg; the slot must hold the rounded 1361 that went out, not the exact
  // product.
  EXPECT_FLOAT_EQ(ctx.variables.VariableSlots[0].RawValue, 1361.0f);
}

TEST_F(CommandFramesTest, AWriteConvertsToDeviceUnitsAndKeepsTheValueAsSent) {
  // The roll constant reaches the builder from the store here, where Build passes it in its
  // options.
  ctx.store.TorqueHPConstant = 133.67f;
  EXPECT_EQ(OnTheLine(DyneCmd::WriteVariable, TORQUETARGET, 100.0f), (Bytes{0xB4, 0x11} + B("F201=280.5 lbf\r\x17" "2A$")));
  // After the write the slot agrees with the figure in the frame, 280.5, and no longer with the
  // 100 that was given.
  EXPECT_FLOAT_EQ(ctx.variables.VariableSlots[0].RawValue, 280.5f);
}

TEST_F(CommandFramesTest, AFrameThatDoesNotFitIsLoggedAndSentAsFarAsItGot) {
  Bytes frame = OnTheLine(DyneCmd::WriteVariable, DISTANCE, 3.0e38f);
  ASSERT_EQ(frame.size(), 60u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7), (Bytes{0xB4, 0x11} + B("F225=")));
  // The frame breaks off directly after ETB, with neither checksum nor end character.
  EXPECT_EQ(Bytes(frame.end() - 8, frame.end()), B(" miles\r\x17"));
  // The failure the builder returned turns up in the log, and the shortened frame is sent
  // nevertheless.
  EXPECT_TRUE(Logged("modMain: BuildCommSendBuffer (328)-ERROR-Code:9"));
}

// The first build finds 2.50 where 0.00 was last noted and traces the change; the second finds the
// same version and stays silent.
TEST_F(CommandFramesTest, AChangedFirmwareVersionIsTracedOnce) {
  ctx.store.SlaveVersion = 2.5f;
  SetCommand(ctx, DyneCmd::GetStatus);
  BuildCommSendBuffer(ctx);
  SetCommand(ctx, DyneCmd::GetStatus);
  BuildCommSendBuffer(ctx);
  EXPECT_EQ(CountLogged("BuildCommSendBuffer-FV:"), 1);
  EXPECT_TRUE(Logged("BuildCommSendBuffer-FV:0.00 ->2.50"));
}

// The GetVar switch governs only the trace line; LastLoggedVersion moves to the new version either
// way.
TEST_F(CommandFramesTest, TheVersionIsTakenOverEvenWithTheTraceOff) {
  ctx.log.GetVar = false;
  ctx.store.SlaveVersion = 3.1f;
  SetCommand(ctx, DyneCmd::GetStatus);
  BuildCommSendBuffer(ctx);
  EXPECT_EQ(ctx.link.LastLoggedVersion, 3.1f);
  EXPECT_EQ(CountLogged("BuildCommSendBuffer-FV:"), 0);
}

TEST(DyneCmdText, NamesTheCommandAndItsVariable) {
  EXPECT_EQ(DyneCmdText(DyneCmd::GetStatus, 0), "DyneCmd[D-Get Status]");
  EXPECT_EQ(DyneCmdText(DyneCmd::GetVariable, ROLLDIAMETER), "DyneCmd[E-Get Variable (001-ROLLDIAMETER)]");
  EXPECT_EQ(DyneCmdText(DyneCmd::WriteVariable, SPEEDTARGET), "DyneCmd[F-Write Variable (200-SPEEDTARGET)]");
  EXPECT_EQ(DyneCmdText('7', 0), "DyneCmd[7-??]");
  // 300 does not fit one character, so the whole text is replaced, not just the name.
  EXPECT_EQ(DyneCmdText(300, 0), "DyneCmd[error]");
}

TEST_F(CommandFramesTest, SendCommandWritesTheFrameAndAwaitsTheReply) {
  SetCommand(ctx, DyneCmd::GetStatus);
  // The counters start at values other than zero so that the checks below can tell a reset from a
  // field that was never touched.
  ctx.link.RxCount = 7;
  ctx.link.NakRequestCount = 2;
  SendCommand(ctx);
  // Four bytes take about 4.2 ms at 9600 baud, so 20 ms is enough for the frame to arrive.
  platform.RunFor(20);
  EXPECT_EQ(ctx.link.CommandStatus, 0);
  EXPECT_EQ(peer.writes, std::vector<Bytes>{Bytes({0xB4, 0x11, 0x44, 0x05})});
  EXPECT_EQ(ctx.link.RxCount, 0);
  EXPECT_EQ(ctx.link.NakRequestCount, 0);
  // Together with the running timeout timer this is the state of waiting for a reply.
  EXPECT_EQ(ctx.link.ResponseStatus, 1);
  EXPECT_TRUE(ctx.comm->tmrDyneRespTimeout->Enabled());
  EXPECT_TRUE(Logged("SCOMMPUT-Cnt:04 Dat:[B4 11 44 05]  [<B4><OC1>D<ENQ>]   DyneCmd[D-Get Status]"));
}

// A closed port must not end in an exception: the outcome is reported in CommandStatus and no
// bytes reach the peer.
TEST_F(CommandFramesTest, SendCommandOnAClosedPortSetsStatus2) {
  ctx.comm->MahaComm->SetPortOpen(false);
  SetCommand(ctx, DyneCmd::MotorOn);
  SendCommand(ctx);
  platform.RunFor(20);
  EXPECT_EQ(ctx.link.CommandStatus, 2);
  EXPECT_TRUE(peer.writes.empty());
}

// Sends a NAK, an ACK and a third code that is neither, and compares what each puts on the line
// and whether a reply is then awaited.
TEST_F(CommandFramesTest, HandshakesSendOneByte) {
  ctx.link.RxCount = 5;
  ctx.link.NakRequestCount = 1;
  SendHandshake(ctx, 21, "   nak");
  EXPECT_EQ(ctx.link.RxCount, 0);
  EXPECT_EQ(ctx.link.ResponseStatus, 1);
  // Unlike SendCommand, a handshake leaves this count alone; it clears only the received bytes.
  EXPECT_EQ(ctx.link.NakRequestCount, 1);
  EXPECT_TRUE(ctx.comm->tmrDyneRespTimeout->Enabled());
  // Switched off by hand after the NAK, so the check at the end shows that the two later
  // handshakes do not start it again.
  ctx.comm->tmrDyneRespTimeout->SetEnabled(false);
  platform.RunFor(20);
  SendHandshake(ctx, 6, "   ack");
  platform.RunFor(20);
  SendHandshake(ctx, 0x41, "   other");
  platform.RunFor(20);
  // 21 goes out as 0x15 and 6 as 0x06; 0x41 is not sent as it stands but also becomes 0x06.
  EXPECT_EQ(peer.writes, (std::vector<Bytes>{{0x15}, {0x06}, {0x06}}));
  EXPECT_FALSE(ctx.comm->tmrDyneRespTimeout->Enabled());
  EXPECT_TRUE(Logged("SCOMMPUT-Cnt:01 Dat:[15]  [<15>]   nak"));
  // The trace shows the byte really sent, while its label is the caller's text.
  EXPECT_TRUE(Logged("SCOMMPUT-Cnt:01 Dat:[06]  [<ACK>]   other"));
}

}  // namespace
}  // namespace quorlex::link_test
