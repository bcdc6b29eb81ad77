#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "link/frm_comm.h"
#include "server/dbus/call_sequencer.h"
#include "server/object_test_support.h"

namespace quorlex {
namespace {

using object_test::DeviceTest;

// A controller whose firmware reports version 0, so that every tick of the update
// cycle reads VERSION synchronously; host calls that can wait go through the call
// sequencer, started from the event loop as the bus service starts them.
class CallOrderTest : public DeviceTest {
 protected:
  CallOrderTest() {
    device.variables[0] = "0";
    ConnectQuietly();
  }
  ~CallOrderTest() override { device.onRequest = nullptr; }

  // Keeps call as a host call that arrives while the cycle's next VERSION read waits
  // for its reply, then runs the loop until the call has returned.
  void CallDuringTheCyclesVersionRead(std::function<void()> call) {
    bool kept = false;
    keptInsideTick = false;
    returned = false;
    device.onRequest = [&, call](const std::string& request) {
      if (kept || request != "E000") return;
      kept = true;
      keptInsideTick = ctx.busy.Busy();
      sequencer.Enqueue([&, call] {
        call();
        returned = true;
      });
    };
    ASSERT_TRUE(platform.RunUntil([&] { return returned; }, 60000));
    device.onRequest = nullptr;
  }

  // Every data reply is acknowledged before the host sends anything else, and no
  // handshake answers nothing.
  void ExpectEveryReplyAcknowledgedOnce() {
    const std::vector<std::string>& r = device.log.requests;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      const bool dataRequest = r[i] == "C" || r[i] == "D" || r[i][0] == 'E';
      if (dataRequest) {
        EXPECT_EQ(r[i + 1], "ACK") << "after request " << i << " (" << r[i] << ")";
      }
      if (r[i] == "ACK") {
        EXPECT_NE(r[i + 1], "ACK") << "a second ACK at " << i + 1;
      }
    }
  }

  dbus::CallSequencer sequencer{ctx.busy, [this] {
                                  platform.ScheduleAt(platform.NowMicros(), [this] { sequencer.RunPending(); });
                                }};
  bool keptInsideTick = false;
  bool returned = false;
};

TEST_F(CallOrderTest, AMemberArrivingDuringTheCyclesVersionReadStartsAfterTheTickAndIsAnsweredPromptly) {
  clsMahaInterface second(ctx);
  struct Case {
    const char* name;
    std::function<std::int32_t()> member;
    const char* request;
  } cases[] = {
      {"GetSlaveVersion", [&] { return second.GetSlaveVersion(); }, "E000"},
      {"ResetTestDistance", [&] { return second.ResetTestDistance(); }, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.Clear();
    std::optional<std::int32_t> result;
    const std::int64_t start = platform.NowMicros();
    CallDuringTheCyclesVersionRead([&] { result = c.member(); });
    EXPECT_TRUE(keptInsideTick) << "the call did not arrive inside the tick";
    EXPECT_EQ(result, gQEDRAErrNoError);
    EXPECT_LT(platform.NowMicros() - start, 2'000'000) << "the member waited for the cycle to stop";
    EXPECT_FALSE(Logged("SuspendDyneReadings-Timeout waiting for DyneReadingsBusy to be False."));
    ExpectEveryReplyAcknowledgedOnce();
    const std::vector<std::string> commands = device.Commands();
    EXPECT_EQ(commands.front(), "E000") << "the cycle's own read";
    EXPECT_GE(std::count(commands.begin(), commands.end(), c.request), c.request == std::string("E000") ? 2 : 1)
        << "the member's own request, after the cycle's";
    EXPECT_EQ(CountLogged("clsMahaInterface: " + std::string(c.name) + "..."), 1);
  }
  // The cycle runs on after the members.
  device.Clear();
  platform.RunFor(1500);
  const std::vector<std::string> commands = device.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "D"), commands.end());
}

TEST_F(CallOrderTest, TheLastReleaseDuringTheCyclesVersionReadEndsTheObjectOnceTheTickHasReturned) {
  CallDuringTheCyclesVersionRead([&] { object.reset(); });
  EXPECT_TRUE(keptInsideTick);
  EXPECT_EQ(ctx.comm, nullptr) << "the form went with the last object";
  EXPECT_EQ(device.Commands().back(), "F000=0") << "the device heard the disconnection";
  ExpectEveryReplyAcknowledgedOnce();
  EXPECT_EQ(LogLines().back(), "clsMahaInterface: Class_Terminate - Complete");
}

}  // namespace
}  // namespace quorlex
