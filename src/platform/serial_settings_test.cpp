#include "platform/serial_settings.h"

#include <gtest/gtest.h>

#include "platform/runtime_error.h"

namespace quorlex {
namespace {

struct ValidCase {
  const char* text;
  int baud;
  Parity parity;
  int dataBits;
  StopBits stopBits;
};

TEST(SerialSettingsTest, ReadsEveryField) {
  const ValidCase cases[] = {
      {"9600,N,8,1", 9600, Parity::None, 8, StopBits::One},
      {"19200,e,7,2", 19200, Parity::Even, 7, StopBits::Two},
      {" 1200 , O , 8 , 1.5 ", 1200, Parity::Odd, 8, StopBits::OnePointFive},
      {"115200,M,8,1", 115200, Parity::Mark, 8, StopBits::One},
      {"300,s,5,1", 300, Parity::Space, 5, StopBits::One},
  };
  for (const ValidCase& c : cases) {
    SCOPED_TRACE(c.text);
    SerialSettings settings = ParseSerialSettings(c.text);
    EXPECT_EQ(settings.baud, c.baud);
    EXPECT_EQ(settings.parity, c.parity);
    EXPECT_EQ(settings.dataBits, c.dataBits);
    EXPECT_EQ(settings.stopBits, c.stopBits);
  }
}

TEST(SerialSettingsTest, RejectsMalformedTextWithInvalidPropertyValue) {
  const char* cases[] = {"",          "9600",        "9600,N,8",     "9600,N,8,1,1", "0,N,8,1",
                         "-9600,N,8,1", "96OO,N,8,1", "9600,X,8,1",   "9600,NN,8,1",  "9600,N,9,1",
                         "9600,N,3,1", "9600,N,8,3", "9600,N,8,1.2", "9600,,8,1"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      ParseSerialSettings(text);
      ADD_FAILURE() << "accepted";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), 380);
      EXPECT_EQ(error.Description(), "Invalid property value");
    }
  }
}

TEST(SerialSettingsTest, LineTimeCountsEveryBitOfEveryByte) {
  const struct {
    const char* text;
    std::size_t bytes;
    std::int64_t micros;
  } cases[] = {
      {"9600,N,8,1", 1, 1'042},     // 10 bits
      {"9600,N,8,1", 60, 62'500},   // a full transmit buffer
      {"9600,E,8,1", 1, 1'146},     // 11 bits
      {"1200,O,7,2", 3, 27'500},    // 11 bits
      {"4800,N,8,1.5", 2, 4'375},   // 10.5 bits
      {"115200,N,8,1", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LineTimeMicros(ParseSerialSettings(c.text), c.bytes), c.micros);
  }
  EXPECT_EQ(TransmitDrainLimitMicros(ParseSerialSettings("9600,N,8,1"), 1), 1'042 + 5'000);
}

}  // namespace
}  // namespace quorlex
