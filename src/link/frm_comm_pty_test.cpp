#include <gtest/gtest.h>

#include <functional>

#include "link/frm_comm.h"
#include "platform/posix/pty_pair_for_tests.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_test_app.h"
#include "core/process_context.h"

namespace quorlex {
namespace {

using Bytes = PtyPair::Bytes;

// The serial form on the real termios port, with COM1 on the slave side of a
// pseudo-terminal and the test playing the controller on the master side.
class FrmCommOnPtyTest : public ::testing::Test, protected PtyPair {
 protected:
  FrmCommOnPtyTest() {
    platform.SetSerialDeviceResolver([this](int port) -> std::optional<std::string> {
      if (port == 1) return slavePath;
      return std::nullopt;
    });
    ctx.comm = std::make_unique<frmComm>(ctx);
    SerialPort& port = *ctx.comm->MahaComm;
    port.SetCommPort(1);
    port.SetSettings("9600,N,8,1");
    port.SetInputLen(0);
    port.SetInBufferSize(256);
    port.SetOutBufferSize(60);
    port.SetDTREnable(true);
    port.SetRTSEnable(true);
    port.SetPortOpen(true);
    port.SetSThreshold(0);
    port.SetRThreshold(0);
  }
  ~FrmCommOnPtyTest() override { ctx.comm.reset(); }

  void Send(const Bytes& frame) {
    ctx.comm->ResetCommBuffers(true, true);
    ASSERT_EQ(ctx.comm->SCOMMPUT(frame, static_cast<std::int16_t>(frame.size()), true, ""), 0);
  }
  bool PumpUntil(const std::function<bool()>& done, int maxMs = 2000) {
    for (int waited = 0; waited < maxMs && !done(); waited += 5) platform.Pump(5);
    return done();
  }
  std::string Received() {
    return std::string(ctx.link.RxBuffer.begin(), ctx.link.RxBuffer.begin() + ctx.link.RxCount);
  }

  QCoreApplication& app = QtTestApp();
  QtPlatform platform;
  ProcessContext ctx{platform};
};

const Bytes kGetStatus{0xB4, 0x11, 'D', 0x05};

TEST_F(FrmCommOnPtyTest, AFrameGoesOutByteForByteAndAReplyInPiecesIsGatheredUpToTheDollar) {
  Send(kGetStatus);
  EXPECT_EQ(ReadAtMaster(kGetStatus.size()), kGetStatus);

  WriteTextAtMaster("\x02" "10000000");
  ASSERT_TRUE(PumpUntil([&] { return ctx.link.RxCount == 9; }));
  EXPECT_EQ(ctx.link.ResponseStatus, 1) << "no \"$\" yet";
  // Gathering ends at the "$"; the checksum is the transaction's to check.
  WriteTextAtMaster("00000001" "31$" "late");
  ASSERT_TRUE(PumpUntil([&] { return ctx.link.ResponseStatus == 6; }));
  EXPECT_EQ(Received(), "\x02" "1000000000000001" "31$");
  EXPECT_EQ(ctx.comm->MahaComm->RThreshold(), 0);
  EXPECT_FALSE(ctx.comm->tmrDyneRespTimeout->Enabled());
}

TEST_F(FrmCommOnPtyTest, AnAckFollowedByMoreBytesCompletesAsAck) {
  Send(kGetStatus);
  WriteTextAtMaster("\x06" "\x02xyz$");
  ASSERT_TRUE(PumpUntil([&] { return ctx.link.ResponseStatus == 5; }));
  EXPECT_EQ(Received(), "\x06");
}

TEST_F(FrmCommOnPtyTest, TheNextSendFlushesWhatArrivedBetweenTransactions) {
  WriteTextAtMaster("stale noise");
  ASSERT_TRUE(PumpUntil([&] { return ctx.comm->MahaComm->InBufferCount() == 11; }));
  EXPECT_EQ(ctx.link.RxCount, 0) << "no receive events while no reply is expected";

  Send(kGetStatus);
  EXPECT_EQ(ctx.comm->MahaComm->InBufferCount(), 0);
  WriteTextAtMaster("\x15");
  ASSERT_TRUE(PumpUntil([&] { return ctx.link.ResponseStatus == 4; }));
  EXPECT_EQ(Received(), "\x15");
}

TEST_F(FrmCommOnPtyTest, AWriteThePortRefusesIsASendNotTakenAndRaisesNothing) {
  CloseMaster();
  std::int32_t status = -1;
  EXPECT_NO_THROW(status = ctx.comm->SCOMMPUT(kGetStatus, 4, true, ""));
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(ctx.comm->tmrDyneRespTimeout->Enabled());
  EXPECT_EQ(ctx.comm->MahaComm->RThreshold(), 0);
}

TEST_F(FrmCommOnPtyTest, ASilentDeviceTimesOut) {
  Send(kGetStatus);
  ASSERT_TRUE(PumpUntil([&] { return ctx.link.ResponseStatus == 2; }));
  EXPECT_EQ(ctx.link.RxCount, 0);
}

}  // namespace
}  // namespace quorlex
