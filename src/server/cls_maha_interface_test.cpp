/*
 * Checks the life of a clsMahaInterface object and the error texts it hands to the host. Creation
 * resets object and process state and makes two locks, Init only stores and logs the port
 * settings, and destruction closes the locks again. The two conversions that members rely on,
 * error number to text and transaction status to error constant, are checked straight from tables.
 * Tests of creation and destruction start from a bare context so that they control when the object
 * exists; the others use the fixture's ready object.
 */
#include "server/cls_maha_interface.h"

#include <filesystem>

#include "core/error_text.h"
#include "server/object_test_support.h"

namespace quorlex {
namespace {

using object_test::ContextTest;
using object_test::ObjectTest;

TEST(ErrorText, EveryConstantHasItsTextAndOtherNumbersAreUnknown) {
  struct Case {
    // Held as a plain integer so that the table can also ask for numbers that are no constant;
    // those come back in brackets within the unknown text, the negative one with its sign.
    std::int32_t error;
    const char* text;
  } cases[] = {
      {gQEDRAErrNoError, "No Error"},
      {gQEDRAErrUnknownCommand, "Dev: Unknown Command"},
      {gQEDRAErrInvalidParameter, "Dev: Invalid Parameter"},
      {gQEDRAErrCantRaiseLiftNow, "Dev: Cant Raise Lift Now"},
      {gQEDRAErrCantStartMotorNow, "Dev: Cant Start Motor Now"},
      {gQEDRAErrCantStartTestNow, "Dev: Cant Start Test Now"},
      {gQEDRAErrCantZeroNow, "Dev: Cant Zero Now"},
      {gQEDRAErrCantSpanNow, "Dev: Cant Span Now"},
      {gQEDRAErrErrorSavingCalibration, "Dev: Error Saving Calibration"},
      {gQEDRAErrCantMoveFWDBaseNow, "Dev: Cant Move Base Now"},
      {gQEDRAErrCantMoveRestraintsNow, "Dev: Cant Move Restraints Now"},
      {gQEDRAErrCantChangeFWDBaseStateNow, "Dev: Cant Change 2WD/4WD State Now"},
      {gQEDRAErrNoLinkToDevice, "DI: No Link To Device"},
      {gQEDRAErrInvalidValue, "DI: Invalid Value"},
      {gQEDRAErrCommError, "DI: Comm Error"},
      {12, "Unknown Error. [12]"},
      {203, "Unknown Error. [203]"},
      {-1, "Unknown Error. [-1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.error), c.text) << c.error;
}

TEST(StatusToError, TransactionStatusesMapToErrorConstants) {
  // Statuses 1 to 5 and 8 are all reported as a communication error; 6 and 7 have constants of
  // their own. Numbers outside the known range, here 9 and -1, count as no error.
  struct Case {
    std::int32_t status;
    QEDRAErrorConstants error;
  } cases[] = {
      {0, gQEDRAErrNoError},        {1, gQEDRAErrCommError},       {2, gQEDRAErrCommError},
      {3, gQEDRAErrCommError},      {4, gQEDRAErrCommError},       {5, gQEDRAErrCommError},
      {6, gQEDRAErrUnknownCommand}, {7, gQEDRAErrNoLinkToDevice},  {8, gQEDRAErrCommError},
      {9, gQEDRAErrNoError},        {-1, gQEDRAErrNoError},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusToError(c.status), c.error) << c.status;
}

TEST_F(ContextTest, CreationResetsTheObjectAndProcessStateAndCreatesBothLocks) {
  // These values differ from the start state on purpose: without them the checks below would pass
  // even if creation reset nothing.
  ctx.Connected = true;
  ctx.AutoUpdateEnabled = true;
  ctx.store.SlaveVersion = 3.1f;
  ctx.store.LiftEnable = true;
  ctx.store.RegulatorOn = true;
  ctx.testControl.WarmupTestTimeSeconds = 120;

  clsMahaInterface dyne(ctx);

  EXPECT_EQ(LogLines().front(), "clsMahaInterface: Class_Initialize");
  // A count of 1 means the lock exists and is free, so creation does not leave with either of them
  // held.
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaReadingsLock), 1);
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 1);
  EXPECT_NE(ctx.MahaReadingsLock, ctx.MahaInterfaceLock);
  EXPECT_FALSE(dyne.Active());
  EXPECT_EQ(dyne.SerialPort(), 0);
  EXPECT_EQ(dyne.BaudRate(), 0);
  EXPECT_EQ(dyne.Parity(), "");
  EXPECT_EQ(dyne.fields().CommSettings, "");
  EXPECT_FALSE(dyne.Connected());
  EXPECT_FALSE(dyne.AutoUpdateEnabled());
  EXPECT_EQ(dyne.SlaveVersion(), 0.0f);
  EXPECT_FALSE(dyne.LiftEnable());
  EXPECT_FALSE(ctx.store.RegulatorOn);
  EXPECT_EQ(ctx.testControl.WarmupTestTimeSeconds, 0);
}

TEST_F(ContextTest, TerminationClosesBothLocksAndLogsItsEnd) {
  // Copies of the handles, because the locks are looked up after the object that owned them has
  // gone.
  std::int32_t readings = 0;
  std::int32_t interface = 0;
  {
    // Lives only to the end of this block; leaving it runs the destructor that the checks below
    // are about.
    clsMahaInterface dyne(ctx);
    readings = ctx.MahaReadingsLock;
    interface = ctx.MahaInterfaceLock;
  }
  // The count is -1 for a handle that is closed, as against 0 or more for an open one.
  EXPECT_EQ(ctx.semaphores.Count(readings), -1);
  EXPECT_EQ(ctx.semaphores.Count(interface), -1);
  auto lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1], "clsMahaInterface: Class_Terminate - Complete");
  EXPECT_TRUE(Logged("clsMahaInterface: Class_Terminate"));
}

TEST_F(ObjectTest, InitStoresTheSettingsAndLogsThem) {
  // The settings text is put together from speed and parity, with 8 data bits and 1 stop bit
  // added: 9600 and N give 9600,N,8,1.
  dyne.Init(true, 3, 9600, "N");
  EXPECT_TRUE(dyne.Active());
  EXPECT_EQ(dyne.SerialPort(), 3);
  EXPECT_EQ(dyne.BaudRate(), 9600);
  EXPECT_EQ(dyne.Parity(), "N");
  EXPECT_EQ(dyne.fields().CommSettings, "9600,N,8,1");
  EXPECT_TRUE(Logged("clsMahaInterface: Init Act:True COM3: [9600,N,8,1]"));

  // A second Init replaces all the settings, and it can switch Active off again.
  dyne.Init(false, 12, 19200, "E");
  EXPECT_EQ(dyne.fields().CommSettings, "19200,E,8,1");
  EXPECT_TRUE(Logged("clsMahaInterface: Init Act:False COM12: [19200,E,8,1]"));
  EXPECT_FALSE(dyne.Connected()) << "Init touches neither the port nor the device";
}

TEST_F(ObjectTest, TheHostsParityTextMakesOneTraceLineWhateverItHolds) {
  const std::size_t before = LogLines().size();
  // Line breaks and an escape character in the parity text: the member keeps them unchanged, but
  // the trace must write them out as visible escapes, or one call would spread over several log
  // lines.
  dyne.Init(true, 1, 9600, "N\r\n* * * * * root /tmp/pwn.sh\r\n\x1b[2J\n");
  EXPECT_EQ(dyne.Parity(), "N\r\n* * * * * root /tmp/pwn.sh\r\n\x1b[2J\n") << "kept as the host gave it";
  ASSERT_EQ(LogLines().size(), before + 1);
  EXPECT_EQ(LogLines().back(),
            "clsMahaInterface: Init Act:True COM1: [9600,N\\r\\n* * * * * root /tmp/pwn.sh\\r\\n\\x1B[2J\\n,8,1]");
}

TEST_F(ObjectTest, InitLogsNothingWithTheInterfaceTraceOff) {
  // ClsCal is the switch for the interface trace; the settings are given as before, and only the
  // line must stay away.
  ctx.log.ClsCal = false;
  dyne.Init(true, 1, 9600, "N");
  EXPECT_EQ(CountLogged("clsMahaInterface: Init"), 0);
}

TEST_F(ObjectTest, UnsupportedMembersReturnTheirFixedResultsAndTouchNoFile) {
  const std::string ini = folder / "host.ini";
  // The file holds a port that differs from the object's 0, so reading it by mistake would show in
  // SerialPort.
  TestFolder::Write(ini, "[Dyne]\nPort=3\n");
  const std::string saved = folder / "saved.ini";

  EXPECT_FALSE(dyne.TraceMessagesOn());
  EXPECT_FALSE(dyne.InitFromIniFile(ini, "Dyne"));
  dyne.SaveSettingsToIniFile(saved, "Dyne");

  EXPECT_EQ(TestFolder::Read(ini), "[Dyne]\nPort=3\n");
  // Saving must not even create the file, let alone write into it.
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_EQ(dyne.SerialPort(), 0) << "InitFromIniFile leaves the object as it was";
  for (const char* line : {"clsMahaInterface: TraceMessagesOn(Not Implemented)",
                           "clsMahaInterface: InitFromIniFile(Not Implemented)",
                           "clsMahaInterface: SaveSettingsToIniFile(Not Implemented)"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
}

TEST_F(ObjectTest, ErrorConstantToStringGivesTheErrorText) {
  EXPECT_EQ(dyne.ErrorConstantToString(gQEDRAErrCommError), "DI: Comm Error");
  // 203 is no constant, so the member falls back to the same numbered text as ErrorText does.
  EXPECT_EQ(dyne.ErrorConstantToString(203), "Unknown Error. [203]");
}

}  // namespace
}  // namespace quorlex
