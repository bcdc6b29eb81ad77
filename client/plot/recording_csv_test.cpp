/*
 * Checks the parser from both sides: what CsvRecording writes must come back unchanged, and text
 * that departs from that form must be refused with a message that names the place. The refusals
 * build their input from a shared header and one good row, so each case differs from a valid
 * recording in one respect.
 */
#include "client/plot/recording_csv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorlex::client {
namespace {

const std::string kHeader = std::string(CsvRecording::Header()) + "\n";
// Fifteen fields: nine numbers, four flags and two whole numbers.
const std::string kRow = "0.250,12.500,-1.250,30.000,1.234,812.5,790.0,88.5,71.0,0,1,0,1,2,1\n";

TEST(RecordingCsv, ReadsBackWhatARecordingWrote) {
  const std::string path = testing::TempDir() + "recording-csv-roundtrip.csv";
  ReadingSample first;
  first.seconds = 0.25;
  first.speedMph = 12.5f;
  first.accelMphPerSec = -1.25f;
  first.torqueFtLb = 30;
  first.powerHp = 1.234f;
  first.leftWeightLb = 812.5f;
  first.rightWeightLb = 790;
  first.bearingTempF = 88.5f;
  first.frameTempF = 71;
  // The flags alternate between false and true in column order, so a mix-up of neighbouring
  // columns would show.
  first.motorFault = true;
  first.pauOverTemp = true;
  first.curTest = 2;
  first.completionStatus = 1;
  ReadingSample second = first;
  // Later than the first sample, because the parser refuses a row that goes back in time.
  second.seconds = 0.5;
  second.liftsUp = true;
  second.motorFault = false;
  second.curTest = 0;
  second.completionStatus = 3;
  {
    // The inner block destroys the recording before the file is read back, so that no row is still
    // waiting to be written.
    CsvRecording recording(path);
    recording.Add(first);
    recording.Add(second);
  }
  const std::vector<ReadingSample> read = ReadRecording(path);
  ASSERT_EQ(read.size(), 2u);
  const ReadingSample& r = read[0];
  EXPECT_DOUBLE_EQ(r.seconds, 0.25);
  EXPECT_FLOAT_EQ(r.speedMph, 12.5f);
  EXPECT_FLOAT_EQ(r.accelMphPerSec, -1.25f);
  EXPECT_FLOAT_EQ(r.torqueFtLb, 30);
  EXPECT_FLOAT_EQ(r.powerHp, 1.234f);
  EXPECT_FLOAT_EQ(r.leftWeightLb, 812.5f);
  EXPECT_FLOAT_EQ(r.rightWeightLb, 790);
  EXPECT_FLOAT_EQ(r.bearingTempF, 88.5f);
  EXPECT_FLOAT_EQ(r.frameTempF, 71);
  EXPECT_FALSE(r.liftsUp);
  EXPECT_TRUE(r.motorFault);
  EXPECT_FALSE(r.motorOverTemp);
  EXPECT_TRUE(r.pauOverTemp);
  EXPECT_EQ(r.curTest, 2);
  EXPECT_EQ(r.completionStatus, 1);
  EXPECT_DOUBLE_EQ(read[1].seconds, 0.5);
  EXPECT_TRUE(read[1].liftsUp);
  EXPECT_FALSE(read[1].motorFault);
  EXPECT_EQ(read[1].curTest, 0);
  EXPECT_EQ(read[1].completionStatus, 3);
}

TEST(RecordingCsv, TakesLinesEndedWithCrLf) {
  // Cuts the line feed off kRow so that the row ends in a single CRLF.
  std::istringstream in(std::string(CsvRecording::Header()) + "\r\n" + kRow.substr(0, kRow.size() - 1) + "\r\n");
  EXPECT_EQ(ParseRecording(in, "run.csv").size(), 1u);
}

struct BadRecording {
  std::string text;
  const char* says;
};

TEST(RecordingCsv, WhatIsNotARecordingIsRefusedNamingTheLine) {
  // Among the less obvious cases, a row in the header's place is refused as a header, and a blank
  // line counts as one empty field. 1e999 is too large for a double, and " 3" fails because
  // from_chars does not skip spaces. The last row goes from 0.250 s back to 0.125 s.
  const BadRecording cases[] = {
      {"", "run.csv is not a recording: it is empty"},
      {kHeader, "run.csv is not a recording: it has no rows after the header"},
      {"time,speed\n" + kRow, "line 1 is not the header"},
      {kRow + kRow, "line 1 is not the header"},
      {kHeader + kRow + "0.5,12.5\n", "line 3 has 2 fields instead of 15"},
      {kHeader + kRow + kRow.substr(0, kRow.size() - 1) + ",7\n", "line 3 has 16 fields instead of 15"},
      {kHeader + "\n", "line 2 has 1 fields instead of 15"},
      {kHeader + "0.25,fast,0,0,0,0,0,0,0,0,0,0,0,0,0\n", "line 2 field 2 is not a number: \"fast\""},
      {kHeader + "0.25,12.5x,0,0,0,0,0,0,0,0,0,0,0,0,0\n", "line 2 field 2 is not a number: \"12.5x\""},
      {kHeader + "0.25,,0,0,0,0,0,0,0,0,0,0,0,0,0\n", "line 2 field 2 is not a number: \"\""},
      {kHeader + "0.25,nan,0,0,0,0,0,0,0,0,0,0,0,0,0\n", "line 2 field 2 is not a number: \"nan\""},
      {kHeader + "0.25,1e999,0,0,0,0,0,0,0,0,0,0,0,0,0\n", "line 2 field 2 is not a number: \"1e999\""},
      {kHeader + "0.25,1,0,0,0,0,0,0,0,2,0,0,0,0,0\n", "line 2 field 10 is not 0 or 1: \"2\""},
      {kHeader + "0.25,1,0,0,0,0,0,0,0,0,0,0,0,1.5,0\n", "line 2 field 14 is not a whole number: \"1.5\""},
      {kHeader + "0.25,1,0,0,0,0,0,0,0,0,0,0,0,1, 3\n", "line 2 field 15 is not a whole number: \" 3\""},
      {kHeader + kRow + "0.125,1,0,0,0,0,0,0,0,0,0,0,0,1,1\n", "line 3 goes back in time"},
  };
  for (const BadRecording& c : cases) {
    std::istringstream in(c.text);
    try {
      ParseRecording(in, "run.csv");
      // Reached only when the parser throws nothing, which is itself the failure.
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const ClientError& e) {
      // Looks for a part of the message, as some cases give only the words after the file name.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what() << "\nfor: " << c.text;
    }
  }
}

TEST(RecordingCsv, AFileThatCannotBeReadSaysSo) {
  EXPECT_THROW(ReadRecording(testing::TempDir() + "no-such-recording.csv"), ClientError);
}

}  // namespace
}  // namespace quorlex::client
