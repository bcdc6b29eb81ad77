#include "link/reply_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>


namespace quorlex {
namespace {

// A data reply as the controller frames it: STX, the data, the XOR checksum of STX and
// data as two hex characters, "$". "\r" and "\x17" in the data are CR and ETB.
std::vector<std::uint8_t> Reply(const std::string& data) {
  std::vector<std::uint8_t> bytes{0x02};
  for (char ch : data) bytes.push_back(static_cast<std::uint8_t>(ch));
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum ^= b;
  const char* hex = "0123456789ABCDEF";
  bytes.push_back(hex[sum >> 4]);
  bytes.push_back(hex[sum & 15]);
  bytes.push_back('$');
  return bytes;
}

class ReplyParserTest : public ::testing::Test {
 protected:
  std::int32_t ParseStatus(const std::string& data) {
    auto bytes = Reply(data);
    return ParseDyneStatusData(parser, bytes.data(), static_cast<int>(bytes.size()));
  }
  std::int32_t ParseVariables(const std::string& data) {
    auto bytes = Reply(data);
    return ParseVariables(bytes.data(), static_cast<int>(bytes.size()));
  }
  std::int32_t ParseVariables(const std::uint8_t* bytes, int count) {
    return ParseDyneVariableData(parser, variables, kTorqueHPConstant, bytes, count);
  }
  std::string Bits() const {
    std::string text;
    for (bool b : parser.ParsedStatusBits) text += b ? '1' : '0';
    return text;
  }
  VariableSlot& Slot(int i) { return variables.VariableSlots[i]; }

  static constexpr float kTorqueHPConstant = 133.67f;
  ParserState parser;
  VariableState variables;
};

TEST_F(ReplyParserTest, StatusRecordSetsOneBitPerCharacter) {
  struct Case {
    std::string data;
    std::string bits;
  } cases[] = {{"0000000000000000", "0000000000000000"},
               {"1000000000000001", "1000000000000001"},
               {"0110100000000100", "0110100000000100"},
               {"1111111111111111", "1111111111111111"},
               // Only bytes 1 to 16 count.
               {"0000000000000010xyz", "0000000000000010"}};
  for (const Case& c : cases) {
    parser.ParsedStatusBits.fill(c.bits[0] == '0');
    parser.LastParseError = "old";
    EXPECT_EQ(ParseStatus(c.data), 0) << c.data;
    EXPECT_EQ(Bits(), c.bits) << c.data;
    EXPECT_EQ(parser.LastParseError, "");
  }
}

TEST_F(ReplyParserTest, BadStatusRecordLeavesTheBitsAlone) {
  const std::string before = "1111000011110000";
  for (std::string data : {"11110000 1110000", "1111000011110002", "111100001111000", "", "\x17"}) {
    ASSERT_EQ(ParseStatus(before), 0);
    EXPECT_EQ(ParseStatus(data), 8) << data;
    EXPECT_EQ(parser.LastParseError, "Error Parsing Dyne Status Data") << data;
    EXPECT_EQ(Bits(), before) << data;
  }
  // A record cut short inside the bits is rejected, whatever lies beyond the count.
  auto bytes = Reply("1111000011110000");
  EXPECT_EQ(ParseDyneStatusData(parser, bytes.data(), 10), 8);
  EXPECT_EQ(ParseDyneStatusData(parser, bytes.data(), 0), 8);
  EXPECT_EQ(ParseDyneStatusData(parser, nullptr, 20), 8);
}

struct SlotExpect {
  int num;
  float raw;
  float value;
  std::string rawUnits;
  std::string units;
};

struct VariableCase {
  std::string data;
  std::int32_t result;
  std::string error;
  std::vector<SlotExpect> valid;  // slots 0.. expected valid, in order
};

TEST_F(ReplyParserTest, WellFormedVariableReplies) {
  const VariableCase cases[] = {
      {"\x17", 0, "", {}},
      {"209=  25.3 mph\r\x17", 0, "", {{209, 25.3f, 25.3f, "mph", "mph"}}},
      {"211=12.4 Hp\r231=150.0 lbf\r209=25.3 mph\r\x17",
       0,
       "",
       {{211, 12.4f, 12.4f, "Hp", "Hp"},
        {231, 150.0f, 150.0f * 133.67f / 375.0f, "lbf", "ftlb"},
        {209, 25.3f, 25.3f, "mph", "mph"}}},
      {"244=1\r\x17", 0, "", {{244, 1.0f, 1.0f, "", ""}}},
      {"209=  25.3\r\x17", 0, "", {{209, 25.3f, 25.3f, "", ""}}},
      {"51-12\r\x17", 0, "", {{51, -12.0f, -12.0f, "", ""}}},
      {"209=-12.5\r\x17", 0, "", {{209, -12.5f, -12.5f, "", ""}}},
      {"-7\r\x17", 0, "", {{0, -7.0f, -7.0f, "", ""}}},
      {"=3\r\x17", 0, "", {{0, 3.0f, 3.0f, "", ""}}},
      {"210=1.5 m/s/s\r\x17", 0, "", {{210, 1.5f, 1.5f * 2.236936f, "m/s/s", "mph/s"}}},
      {"225=12.5 \r\x17", 0, "", {{225, 12.5f, 12.5f, "", ""}}},
      {"222=80 deg  F\r\x17", 0, "", {{222, 80.0f, 80.0f, "deg  F", "deg  F"}}},
      {"001=2173 0.1mm\r\x17", 0, "", {{1, 2173.0f, 2173.0f * 39.37008f / 10000.0f, "0.1 mm", "Inches"}}},
      {"227=1.5e1 s\r\x17", 0, "", {{227, 15.0f, 15.0f, "s", "s"}}},
      {"216=abc lb\r\x17", 0, "", {{216, 0.0f, 0.0f, "lb", "lb"}}},
      // Radix literals are no numbers to the controller's parse.
      {"209=&H1F mph\r\x17", 0, "", {{209, 0.0f, 0.0f, "mph", "mph"}}},
      {"244=&O7\r\x17", 0, "", {{244, 0.0f, 0.0f, "", ""}}},
      {"255=1\r\x17", 0, "", {{255, 1.0f, 1.0f, "", ""}}},
      {"11=1\r12=2\r13=3\r14=4\r15=5\r16=6\r17=7\r",
       0,
       "",
       {{11, 1, 1, "", ""}, {12, 2, 2, "", ""}, {13, 3, 3, "", ""}, {14, 4, 4, "", ""}, {15, 5, 5, "", ""}}},
  };
  for (const VariableCase& c : cases) {
    variables = VariableState{};
    parser.LastParseError = "old";
    EXPECT_EQ(ParseVariables(c.data), c.result) << c.data;
    EXPECT_EQ(parser.LastParseError, c.error) << c.data;
    for (int i = 0; i < 5; ++i) {
      const VariableSlot& s = Slot(i);
      if (i >= static_cast<int>(c.valid.size())) {
        EXPECT_FALSE(s.Valid) << c.data << " slot " << i;
        continue;
      }
      const SlotExpect& e = c.valid[i];
      EXPECT_TRUE(s.Valid) << c.data << " slot " << i;
      EXPECT_EQ(s.VarNum, e.num) << c.data << " slot " << i;
      EXPECT_EQ(s.RawValue, e.raw) << c.data << " slot " << i;
      EXPECT_FLOAT_EQ(s.Value, e.value) << c.data << " slot " << i;
      EXPECT_EQ(s.RawUnits, e.rawUnits) << c.data << " slot " << i;
      EXPECT_EQ(s.Units, e.units) << c.data << " slot " << i;
    }
  }
}

// What a rejected reply leaves in the slot it failed on.
struct FailedSlot {
  int index;
  int num;
  float raw;
  std::string units;
};

TEST_F(ReplyParserTest, MalformedVariableReplies) {
  const std::string number = "Error Parsing Variable Number";
  const std::string value = "Parse error, no CR or SPACE followed variable value";
  const std::string units = "Parse error, no CR followed Variable units data";
  struct Case {
    std::string data;
    std::string error;
    int validBefore;     // slots filled before the failing entry
    FailedSlot failing;  // the failing slot afterwards
  } cases[] = {
      {"209-12\r\x17", number, 0, {0, 99, 9.0f, "u"}},
      {"2090=1\r\x17", number, 0, {0, 99, 9.0f, "u"}},
      {"209\r\x17", number, 0, {0, 99, 9.0f, "u"}},
      {"256=1\r\x17", number, 0, {0, 99, 9.0f, "u"}},
      {"999=1\r\x17", number, 0, {0, 99, 9.0f, "u"}},
      {"1e3=1\r\x17", number, 0, {0, 99, 9.0f, "u"}},
      {"211=1\r231=2\rxx", number, 2, {2, 99, 9.0f, "u"}},
      {"", number, 0, {0, 99, 9.0f, "u"}},
      {"209=25.3\x17", value, 0, {0, 209, 9.0f, "u"}},
      {"211=1\r209=25.3", value, 1, {1, 209, 9.0f, "u"}},
      {"209=1e999\r\x17", "Overflow", 0, {0, 209, 9.0f, "u"}},
      {"209=25.3 mph", units, 0, {0, 209, 25.3f, "u"}},
      {"209=25.3 mph\x17", units, 0, {0, 209, 25.3f, "u"}},
      {"211=1 Hp\r231=300 lbf", units, 1, {1, 231, 300.0f, "u"}},
  };
  for (const Case& c : cases) {
    for (VariableSlot& s : variables.VariableSlots) s = VariableSlot{99, 9.0f, "u", 9.0f, "u", false};
    EXPECT_EQ(ParseVariables(c.data), 8) << c.data;
    EXPECT_EQ(parser.LastParseError, c.error) << c.data;
    for (int i = 0; i < c.validBefore; ++i) EXPECT_TRUE(Slot(i).Valid) << c.data << " slot " << i;
    const VariableSlot& f = Slot(c.failing.index);
    EXPECT_FALSE(f.Valid) << c.data;
    EXPECT_EQ(f.VarNum, c.failing.num) << c.data;
    EXPECT_EQ(f.RawValue, c.failing.raw) << c.data;
    EXPECT_EQ(f.Value, c.failing.raw) << c.data;
    EXPECT_EQ(f.RawUnits, c.failing.units) << c.data;
    EXPECT_EQ(f.Units, c.failing.units) << c.data;
  }
}

TEST_F(ReplyParserTest, FailedParseConvertsNothing) {
  for (VariableSlot& s : variables.VariableSlots) s = VariableSlot{};
  EXPECT_EQ(ParseVariables("231=300 lbf\r209=25.3\x17"), 8);
  EXPECT_TRUE(Slot(0).Valid);
  EXPECT_EQ(Slot(0).Value, 300.0f);
  EXPECT_EQ(Slot(0).Units, "lbf");
}

TEST_F(ReplyParserTest, AConversionThatStopsIsHandedBackWithTheReplyTaken) {
  EXPECT_EQ(ParseVariables("209=1 mph\r006=3e38 kg\r\x17"), 0);
  ASSERT_TRUE(parser.ConversionFailure);
  EXPECT_EQ(parser.ConversionFailure->Place, "modMain: ScaleConvertData (103_1)");
  EXPECT_EQ(parser.ConversionFailure->Number, 6);
  EXPECT_EQ(parser.ConversionFailure->Description, "Overflow");
  EXPECT_TRUE(Slot(1).Valid);
  EXPECT_EQ(Slot(1).Value, 3e38f);
  // The next parse starts without it (after the reset that precedes every request).
  InvalidateVariableSlots(variables);
  EXPECT_EQ(ParseVariables("209=1 mph\r\x17"), 0);
  EXPECT_FALSE(parser.ConversionFailure);
  EXPECT_EQ(ParseVariables("006=3e38 kg\r\x17"), 0);
  EXPECT_EQ(ParseStatus("0000000000000000"), 0);
  EXPECT_FALSE(parser.ConversionFailure);
}

TEST_F(ReplyParserTest, RepliesCutShortStopAtTheirCount) {
  auto bytes = Reply("209=25.3 mph\r\x17");
  // Within the first 12 bytes the units never reach their CR.
  EXPECT_EQ(ParseVariables(bytes.data(), 12), 8);
  EXPECT_EQ(parser.LastParseError, "Parse error, no CR followed Variable units data");
  EXPECT_EQ(ParseVariables(bytes.data(), 7), 8);
  EXPECT_EQ(parser.LastParseError, "Parse error, no CR or SPACE followed variable value");
  EXPECT_EQ(ParseVariables(bytes.data(), 0), 8);
  EXPECT_EQ(parser.LastParseError, "Error Parsing Variable Number");
  EXPECT_EQ(ParseVariables(nullptr, 256), 8);
  EXPECT_EQ(ParseVariables(bytes.data(), -5), 8);
}

// Random bytes in buffers exactly as long as the count: any read past the count
// shows under the address sanitizer, and both parsers answer 0 or 8 every time.
TEST_F(ReplyParserTest, AnyBytesGiveAnAnswer) {
  std::mt19937 random(12345);
  const std::string alphabet = "0123456789=- .\r\x17$e+abc";
  for (int round = 0; round < 4000; ++round) {
    const int count = static_cast<int>(random() % 257);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) {
      b = round % 2 ? static_cast<std::uint8_t>(random()) : alphabet[random() % alphabet.size()];
    }
    const std::uint8_t* data = bytes.empty() ? nullptr : bytes.data();
    const std::int32_t status = ParseDyneStatusData(parser, data, count);
    EXPECT_TRUE(status == 0 || status == 8);
    const std::int32_t parsed = ParseVariables(data, count);
    EXPECT_TRUE(parsed == 0 || parsed == 8);
    EXPECT_EQ(parsed == 0, parser.LastParseError.empty());
  }
}

}  // namespace
}  // namespace quorlex
