#include <gtest/gtest.h>

#include <QSocketNotifier>
#include <algorithm>
#include <deque>
#include <functional>

#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "link/link_test_support.h"
#include "link/transactions.h"
#include "link/variable_catalogue.h"
#include "platform/posix/pty_pair_for_tests.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_test_app.h"
#include "core/process_context.h"
#include "support/msg_events.h"

namespace quorlex {
namespace {

using Bytes = PtyPair::Bytes;
using link_test::DataReply;
using link_test::operator+;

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
const Bytes kGetRollDiameter{0xB4, 0x11, 'E', '0', '0', '1', 0x05};
const Bytes kMotorOn{0xB4, 0x11, 'J'};
const Bytes kAck{0x06};
const Bytes kNak{0x15};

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

// The controller on the master side, answering from the event loop while the host
// waits: each step waits until its bytes come next in what the host sent, then writes
// its reply. A byte the host lost leaves the script stuck, and the host times out.
class ScriptedDevice {
 public:
  struct Step {
    Bytes expect;
    Bytes reply;
  };
  ScriptedDevice(PtyPair& pty, std::deque<Step> steps) : pty_(pty), steps_(std::move(steps)) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { OnReadable(); });
  }

  Bytes seen;  // every byte the host sent, in order

 private:
  void OnReadable() {
    std::uint8_t chunk[256];
    for (ssize_t n; (n = ::read(pty_.master, chunk, sizeof chunk)) > 0;) seen.insert(seen.end(), chunk, chunk + n);
    while (!steps_.empty() && seen.size() - matched_ >= steps_.front().expect.size() &&
           std::equal(steps_.front().expect.begin(), steps_.front().expect.end(), seen.begin() + matched_)) {
      matched_ += steps_.front().expect.size();
      pty_.WriteAtMaster(steps_.front().reply);
      steps_.pop_front();
    }
  }

  PtyPair& pty_;
  std::deque<Step> steps_;
  std::size_t matched_ = 0;
  QSocketNotifier notifier_{pty_.master, QSocketNotifier::Read};
};

class TransactionsOnPtyTest : public FrmCommOnPtyTest {
 protected:
  TransactionsOnPtyTest() {
    ctx.msgEvents = std::make_unique<MsgEvents>(ctx.platform);
    ctx.Connected = true;
  }
  std::int32_t RunInternal(std::int32_t command) {
    EXPECT_EQ(IssueInternalCommand(ctx, command, 0, 0.0f), 0);
    // Once finished, the transaction is not checked again (a check acknowledges a reply).
    bool finished = false;
    PumpUntil([&] { return finished || (finished = CheckMahaCmdSts(ctx)); }, 5000);
    EXPECT_TRUE(finished);
    return ctx.link.CommandStatus;
  }
};

// The update cycle sends its next poll in the same tick that acknowledged a reply: the
// ACK must reach the controller ahead of that frame, every time.
TEST_F(TransactionsOnPtyTest, TheAckOfAReplyReachesTheDeviceBeforeTheFrameThatFollowsAtOnce) {
  constexpr int kRounds = 50;
  std::deque<ScriptedDevice::Step> script;
  Bytes expected;
  for (int round = 0; round < kRounds; ++round) {
    script.push_back({kGetStatus, DataReply("1000000000000001")});
    script.push_back({kAck + kMotorOn, kAck});
    expected = expected + kGetStatus + kAck + kMotorOn;
  }
  ScriptedDevice device(*this, std::move(script));
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(RunInternal(DyneCmd::GetStatus), 0) << "round " << round;
    ASSERT_EQ(RunInternal(DyneCmd::MotorOn), 0) << "round " << round;
  }
  EXPECT_EQ(device.seen, expected);
}

// A reply NAK'd for its checksum and sent again is acknowledged, and the next member's
// frame follows that ACK.
TEST_F(TransactionsOnPtyTest, AResentReplyIsAcknowledgedBeforeTheNextMembersFrame) {
  const Bytes reply = DataReply("001=2173 0.1 mm\r\x17");
  Bytes damaged = reply;
  damaged[damaged.size() - 2] ^= 0x01;
  constexpr int kRounds = 20;
  std::deque<ScriptedDevice::Step> script;
  Bytes expected;
  for (int round = 0; round < kRounds; ++round) {
    script.push_back({kGetRollDiameter, damaged});
    script.push_back({kNak, reply});
    script.push_back({kAck + kMotorOn, kAck});
    expected = expected + kGetRollDiameter + kNak + kAck + kMotorOn;
  }
  ScriptedDevice device(*this, std::move(script));
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(InterfaceMahaCommand(ctx, DyneCmd::GetVariable, ROLLDIAMETER, 0.0f), 0) << "round " << round;
    ASSERT_EQ(InterfaceMahaCommand(ctx, DyneCmd::MotorOn, 0, 0.0f), 0) << "round " << round;
  }
  EXPECT_EQ(device.seen, expected);
  EXPECT_NEAR(ctx.store.RollDiameter, 8.555f, 0.001f);
}

}  // namespace
}  // namespace quorlex
