#include "platform/posix/termios_settings.h"

#include <gtest/gtest.h>

#include "platform/runtime_error.h"

namespace quorlex {
namespace {

TEST(TermiosSettingsTest, SetsRateFrameAndHandshakingOnARawLine) {
  struct Case {
    SerialSettings settings;
    Handshaking handshaking;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;  // PARENB | PARODD | CMSPAR bits expected
    bool twoStopBits;
    bool rtsCts;
    bool xonXoff;
  };
  const Case cases[] = {
      {{9600, Parity::None, 8, StopBits::One}, Handshaking::None, B9600, CS8, 0, false, false, false},
      {{19200, Parity::Even, 7, StopBits::Two}, Handshaking::None, B19200, CS7, PARENB, true, false, false},
      {{1200, Parity::Odd, 8, StopBits::One}, Handshaking::RtsCts, B1200, CS8, PARENB | PARODD, false, true, false},
      {{4800, Parity::Mark, 5, StopBits::OnePointFive}, Handshaking::XonXoff, B4800, CS5, PARENB | PARODD | CMSPAR,
       true, false, true},
      {{115200, Parity::Space, 6, StopBits::One}, Handshaking::RtsCtsXonXoff, B115200, CS6, PARENB | CMSPAR, false,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.baud);
    termios tio{};
    // Start from a cooked line with everything the raw line must not keep.
    tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_iflag = ICRNL | IXON | ISTRIP;
    tio.c_cflag = CS8 | PARENB | CSTOPB | CRTSCTS | HUPCL;
    ConfigureTermios(tio, c.settings, c.handshaking);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parity != 0);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.rtsCts);
    EXPECT_EQ((tio.c_iflag & (IXON | IXOFF)) != 0, c.xonXoff);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
  }
}

TEST(TermiosSettingsTest, RatesAndSizesTheDriverCannotExpressAreInvalidPropertyValues) {
  for (SerialSettings settings : {SerialSettings{14400, Parity::None, 8, StopBits::One},
                                  SerialSettings{56000, Parity::None, 8, StopBits::One},
                                  SerialSettings{9600, Parity::None, 4, StopBits::One}}) {
    termios tio{};
    try {
      ConfigureTermios(tio, settings, Handshaking::None);
      ADD_FAILURE() << settings.baud << "," << settings.dataBits << " accepted";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), 380);
    }
  }
}

}  // namespace
}  // namespace quorlex
