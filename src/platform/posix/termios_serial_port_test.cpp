#include "platform/posix/termios_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/pty_pair_for_tests.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_test_app.h"
#include "platform/runtime_error.h"

namespace quorlex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The port opens the pty's slave as COM3; the test plays the device on the master.
class TermiosSerialPortTest : public ::testing::Test, protected PtyPair {
 protected:
  TermiosSerialPortTest() {
    platform.SetSerialDeviceResolver([this](int port) -> std::optional<std::string> {
      if (port == 3) return slavePath;
      if (port == 4) return std::string("/nonexistent/ttyQ9");
      return std::nullopt;
    });
    port = platform.CreateSerialPort();
    port->OnComm = [this] { events.push_back({port->CommEvent(), port->InBufferCount()}); };
  }
  ~TermiosSerialPortTest() override { port.reset(); }

  void Open(const std::string& settings = "9600,N,8,1") {
    port->SetCommPort(3);
    port->SetSettings(settings);
    port->SetPortOpen(true);
  }
  // Pumps until done() holds or a second passed.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) platform.Pump(10);
    return done();
  }

  struct Seen {
    int code;
    int inBufferCount;
  };
  QCoreApplication& app = QtTestApp();  // before the platform that needs it
  QtPlatform platform;
  std::unique_ptr<SerialPort> port;
  std::vector<Seen> events;
};

void ExpectRuntimeError(long number, const std::string& descriptionStart, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << number;
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Number(), number);
    EXPECT_EQ(error.Description().substr(0, descriptionStart.size()), descriptionStart) << error.Description();
  }
}

// Bytes a cooked terminal would translate, swallow or act on.
const Bytes kAwkwardFrame = {0x02, 'D', '0', '1', '\n', '\r', 0x03, 0x04, 0x11, 0x13, 0x7F, 0x00, 0xFF, '$'};

TEST_F(TermiosSerialPortTest, AFrameWrittenArrivesByteForByteAtTheFarEnd) {
  Open();
  port->Output(kAwkwardFrame);
  EXPECT_EQ(ReadAtMaster(kAwkwardFrame.size()), kAwkwardFrame);
  EXPECT_EQ(port->OutBufferCount(), 0);
}

TEST_F(TermiosSerialPortTest, ReceivedBytesRaiseTheReceiveEventOnceTheThresholdIsReached) {
  Open();
  port->SetRThreshold(3);
  WriteAtMaster({0x06, 0x15});
  ASSERT_TRUE(PumpUntil([&] { return port->InBufferCount() == 2; }));
  platform.Pump(20);
  EXPECT_TRUE(events.empty());

  WriteAtMaster(Bytes(kAwkwardFrame.begin(), kAwkwardFrame.end()));
  ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events.front().code, comEvReceive);
  EXPECT_GE(events.front().inBufferCount, 3);
  PumpUntil([&] { return port->InBufferCount() == 16; });

  port->SetInputLen(2);
  EXPECT_EQ(port->Input(), (Bytes{0x06, 0x15}));
  port->SetInputLen(0);
  EXPECT_EQ(port->Input(), kAwkwardFrame);
  EXPECT_EQ(port->InBufferCount(), 0);
}

TEST_F(TermiosSerialPortTest, BytesBeyondTheInBufferSizeAreDroppedWithAnOverflowEvent) {
  Open();
  port->SetInBufferSize(4);
  WriteAtMaster({1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events.front().code, comEventRxOver);
  EXPECT_EQ(port->Input(), (Bytes{1, 2, 3, 4}));
}

TEST_F(TermiosSerialPortTest, ClearingTheBuffersDropsWhatWasWaitingInEitherDirection) {
  Open();
  WriteAtMaster({1, 2, 3, 4, 5});
  // Counted while still in the driver, before the event loop has read them.
  ASSERT_TRUE(PumpUntil([&] { return port->InBufferCount() == 5; }));
  port->ClearInBuffer();
  EXPECT_EQ(port->InBufferCount(), 0);
  EXPECT_EQ(port->Input(), Bytes{});

  // The far end reads nothing, so most of a large write has to wait on our side; the
  // clear waits the line time of what is waiting (short at this rate), then drops it.
  port->SetSettings("4000000,N,8,1");
  const Bytes bulk(256 * 1024, 0x55);
  port->Output(bulk);
  EXPECT_GT(port->OutBufferCount(), 0);
  port->ClearOutBuffer();
  EXPECT_EQ(port->OutBufferCount(), 0);
  port->Output({'E', 'N', 'D'});
  // What the driver had taken stays; "END" follows it once the far end reads.
  Bytes received;
  for (int i = 0; i < 100 && port->OutBufferCount() > 0; ++i) {
    Bytes more = DrainMaster();
    received.insert(received.end(), more.begin(), more.end());
    platform.Pump(10);
  }
  Bytes rest = DrainMaster();
  received.insert(received.end(), rest.begin(), rest.end());
  ASSERT_GE(received.size(), 3u);
  EXPECT_LT(received.size(), bulk.size());
  EXPECT_EQ(Bytes(received.end() - 3, received.end()), (Bytes{'E', 'N', 'D'}));
}

// The handshake that ends a transaction is written just before the next frame, whose
// send starts by clearing the transmit buffer. The kernel hands a pty's bytes to the far
// end a moment after the write, so the race is run many times.
TEST_F(TermiosSerialPortTest, AClearRightAfterAWriteKeepsTheBytesAlreadyHandedOver) {
  Open();
  const Bytes ack{0x06};
  const Bytes frame{0xB4, 0x11, 'D', 0x05};
  for (int round = 0; round < 200; ++round) {
    port->Output(ack);
    port->ClearOutBuffer();
    port->Output(frame);
    ASSERT_EQ(ReadAtMaster(ack.size() + frame.size()), (Bytes{0x06, 0xB4, 0x11, 'D', 0x05})) << "round " << round;
  }
}

TEST_F(TermiosSerialPortTest, OpeningPutsTheLineInRawModeWithTheSettings) {
  // A pty pair shares one set of attributes; it keeps rate and stop bits but always
  // reports 8 data bits without parity, so those are checked by the settings' own test.
  Open("19200,N,8,2");
  termios tio{};
  ASSERT_EQ(::tcgetattr(master, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), speed_t{B19200});
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  port->SetSettings("9600,N,8,1");
  ASSERT_EQ(::tcgetattr(master, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), speed_t{B9600});
  EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);

  ExpectRuntimeError(380, "Invalid property value", [&] { port->SetSettings("14400,N,8,1"); });
  EXPECT_EQ(port->Settings(), "9600,N,8,1");
}

TEST_F(TermiosSerialPortTest, PortNumbersMapToDevicesAndBadOnesFailWithTheControlsErrors) {
  auto plain = TermiosSerialPort();
  EXPECT_EQ(plain.DevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(plain.DevicePath(12), "/dev/ttyS11");
  TermiosSerialPort resolved([](int port) -> std::optional<std::string> {
    if (port == 2) return std::string("/dev/ttyUSB0");
    return std::nullopt;
  });
  EXPECT_EQ(resolved.DevicePath(2), "/dev/ttyUSB0");
  EXPECT_EQ(resolved.DevicePath(3), "/dev/ttyS2");

  port->SetCommPort(4);
  ExpectRuntimeError(8002, "Invalid port number (/nonexistent/ttyQ9: ", [&] { port->SetPortOpen(true); });
  for (int bad : {0, 17}) {
    port->SetCommPort(bad);
    ExpectRuntimeError(8002, "Invalid port number", [&] { port->SetPortOpen(true); });
  }
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("quorlex_not_a_tty_" + std::to_string(::getpid()));
  std::ofstream(file) << "x";
  TermiosSerialPort onFile([&](int) -> std::optional<std::string> { return file.string(); });
  ExpectRuntimeError(8002, "Invalid port number", [&] { onFile.SetPortOpen(true); });
  std::filesystem::remove(file);
  EXPECT_FALSE(port->PortOpen());
  ExpectRuntimeError(8012, "The device is not open", [&] { port->Output({1}); });
}

TEST_F(TermiosSerialPortTest, AnOpenDeviceIsNotOpenedTwice) {
  Open();
  ExpectRuntimeError(8005, "Port already open", [&] { port->SetPortOpen(true); });
  ExpectRuntimeError(8005, "Port already open", [&] { port->SetCommPort(1); });
  auto second = platform.CreateSerialPort();
  second->SetCommPort(3);
  ExpectRuntimeError(8010, "The hardware is not available", [&] { second->SetPortOpen(true); });

  port->SetPortOpen(false);
  EXPECT_FALSE(port->PortOpen());
  second->SetPortOpen(true);
  second->Output({'O', 'K'});
  EXPECT_EQ(ReadAtMaster(2), (Bytes{'O', 'K'}));
}

TEST_F(TermiosSerialPortTest, AFarEndThatHangsUpLeavesTheLoopQuiet) {
  Open();
  CloseMaster();
  platform.Pump(20);
  int dispatchingPumps = 0;
  for (int i = 0; i < 5; ++i) dispatchingPumps += platform.Pump(10) ? 1 : 0;
  EXPECT_EQ(dispatchingPumps, 0);
  EXPECT_TRUE(port->PortOpen());
}

TEST_F(TermiosSerialPortTest, AWriteToADeviceThatIsGoneClosesThePortSoItCanBeOpenedAgain) {
  Open();
  CloseMaster();
  ExpectRuntimeError(8010, "The hardware is not available", [&] { port->Output({'A'}); });
  EXPECT_FALSE(port->PortOpen());
  // The device is back under the same name.
  ReopenMaster();
  port->SetPortOpen(true);
  port->Output({'O', 'K'});
  EXPECT_EQ(ReadAtMaster(2), (Bytes{'O', 'K'}));
}

}  // namespace
}  // namespace quorlex
