// SaveCalibrationToFLASH against a scripted controller: the five loss variables in
// order, each in the device's own units, and the first failing write ending the save.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/object_test_support.h"

namespace quorlex {
namespace {

using Frames = std::vector<std::string>;

// The tests start without a link and call ConnectQuietly themselves, which lets the last one check
// the unconnected case.
class SaveCalibrationTest : public object_test::DeviceTest {
 protected:
  Frames MemberFrames() {
    Frames out;
    for (const auto& c : device.Commands()) {
      // Keeps the variable writes and the NAK entries and drops the rest, so that other traffic on
      // the line cannot disturb the comparisons.
      if (c[0] == 'F' || c == "NAK") out.push_back(c);
    }
    return out;
  }
};

TEST_F(SaveCalibrationTest, WritesTheFiveStoredLossValuesInOrder) {
  ConnectQuietly();
  ctx.store.RawValVar51 = 131.0f;
  // On the line this becomes 65536 - 12 = 65524.
  ctx.store.RawValVar52 = -12.0f;
  ctx.store.RawValVar53 = 97.0f;
  ctx.store.RawValVar98 = 54.0f;
  ctx.store.RawValVar99 = 111.0f;
  EXPECT_EQ(dyne.SaveCalibrationToFLASH(), gQEDRAErrNoError);
  // A negative coefficient travels as the 16-bit two's complement.
  EXPECT_EQ(MemberFrames(), (Frames{"F051=131", "F052=65524", "F053=97", "F098=54", "F099=111"}));
  EXPECT_TRUE(Logged("clsMahaInterface: SaveCalibrationToFLASH..."));
  EXPECT_TRUE(Logged("clsMahaInterface: SaveCalibrationToFLASH - No Error"));
}

TEST_F(SaveCalibrationTest, AValueTheControllerCannotHoldSendsNothing) {
  ConnectQuietly();
  ctx.store.RawValVar51 = 131.0f;
  ctx.store.RawValVar52 = -12.0f;
  ctx.store.RawValVar53 = 97.0f;
  ctx.store.RawValVar98 = 54.0f;
  // The bad value sits in the last of the five variables, so the save can only send nothing if it
  // checks all of them before the first write.
  ctx.store.RawValVar99 = 40000.0f;  // beyond the controller's 16 bits
  EXPECT_EQ(dyne.SaveCalibrationToFLASH(), gQEDRAErrCommError);
  EXPECT_EQ(MemberFrames(), Frames{}) << "no part of the curve reaches the flash";
  EXPECT_TRUE(Logged("Write Variable refused: 099-25MPH_LOSSES value 40000 gives 40000, beyond the controller's 16 bits "
                     "(-32768 to 32767), nothing sent"));
  EXPECT_TRUE(Logged("clsMahaInterface: SaveCalibrationToFLASH - DI: Comm Error"));
}

TEST_F(SaveCalibrationTest, StopsAtTheFirstWriteThatFails) {
  ConnectQuietly();
  // This test sets no store values and relies on those already there, which go out as F051=100 and
  // F052=200.
  device.nakOnly = "F052=200";
  // Far more refusals than there are tries, so the write to 052 cannot succeed by being repeated.
  device.nakReplies = 1000;
  EXPECT_EQ(dyne.SaveCalibrationToFLASH(), gQEDRAErrCommError);
  const Frames frames = MemberFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), "F051=100");
  for (const auto& f : frames) {
    EXPECT_TRUE(f == "F051=100" || f == "F052=200" || f == "NAK") << f << " was sent after the failure";
  }
  // Repeats apply to the refused frame alone; the write that succeeded must not go out again.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "F051=100"), 1);
}

TEST_F(SaveCalibrationTest, AControllerThatDoesNotAnswerGivesTheTimeoutAndWritesNoMore) {
  ConnectQuietly();
  device.silent = true;
  // Silence is reported with the same communication error as a refusal. Repeats of F051 are
  // allowed, but no later variable may follow.
  EXPECT_EQ(dyne.SaveCalibrationToFLASH(), gQEDRAErrCommError);
  const Frames frames = MemberFrames();
  for (const auto& f : frames) EXPECT_EQ(f.substr(0, 4), "F051") << "nothing after the first write";
}

TEST_F(SaveCalibrationTest, NotConnectedSendsNothing) {
  EXPECT_EQ(dyne.SaveCalibrationToFLASH(), gQEDRAErrNoLinkToDevice);
  EXPECT_TRUE(device.Commands().empty());
  // The save logs its result even without a link, so the refusal can be seen in the log although
  // the line stays quiet.
  EXPECT_TRUE(Logged("clsMahaInterface: SaveCalibrationToFLASH - DI: No Link To Device"));
}

}  // namespace
}  // namespace quorlex
