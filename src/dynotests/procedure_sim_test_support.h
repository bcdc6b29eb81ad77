#pragma once

// A connected automation object against the simulated controller, with the host's
// frames noted on the line, for the tests of the test procedures.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "server/object_test_support.h"
#include "sim/virtual_device.h"

namespace quorlex::procedure_test {

using Commands = std::vector<std::string>;

// The update cycle's polls: "Get Test Values", "Get Status" and "Get Variable".
inline bool IsPoll(const std::string& request) { return request == "C" || request == "D" || request[0] == 'E'; }

// The commands other than the polls; a Get Variable in `kept` (one the procedure sends
// itself) stays.
inline Commands WithoutPolls(const Commands& commands, const std::set<std::string>& kept = {}) {
  Commands out;
  for (const auto& c : commands) {
    if (!IsPoll(c) || kept.contains(c)) out.push_back(c);
  }
  return out;
}

// Whether `run` stands in `commands` with nothing between its frames.
inline bool BackToBack(const Commands& commands, const Commands& run) {
  return std::search(commands.begin(), commands.end(), run.begin(), run.end()) != commands.end();
}

// How a faulted frame goes wrong: the controller refuses it (NAK, nothing done) or
// carries it out and its reply is lost.
enum class FrameFault { Nak, Lose };

// Faults `count` frames of one request (resends included), from its `first`-th frame
// on (counting from 1): three in a row fail one exchange for good, and when the earlier
// exchanges went through, its first frame is the request's frame number `first`.
inline void FaultFrames(object_test::RequestTap& tap, sim::Controller& machine, const std::string& request, int first,
                        FrameFault fault, int count = 3) {
  tap.beforeDevice = [&machine, request, first, fault, count, seen = 0](const std::string& r) mutable {
    if (r != request) return;
    ++seen;
    if (seen < first || seen >= first + count) return;
    (fault == FrameFault::Nak ? machine.Faults().nak_command : machine.Faults().lose_reply).next = 1;
  };
}

class SimulatedDyneTest : public object_test::ObjectTest {
 protected:
  explicit SimulatedDyneTest(sim::SimConfig config = {}) : device(platform, config) { dyne.Init(true, 1, 9600, "N"); }
  // The object's release still talks to the controller, so it goes first; ticks that
  // a test wrapped around a procedure see the test's locals, so they go before it.
  ~SimulatedDyneTest() override {
    ctx.cycle.TestTicks = {};
    object.reset();
  }

  void ConnectAndClear() {
    ASSERT_TRUE(dyne.Connect());
    tap.log.Clear();
  }

  Commands Sent() const { return tap.log.Commands(); }
  // Arrival time (ms) of the first frame equal to `request`; -1 when none came.
  std::int64_t FirstTimeOf(const std::string& request) const {
    const auto times = tap.log.TimesOf(request);
    return times.empty() ? -1 : times.front();
  }

  bool RunUntilEnded(int maxMs) {
    return platform.RunUntil([&] { return dyne.CurTest() == gQEDRATINoTest; }, maxMs);
  }

  sim::Controller& Machine() { return device.Machine(); }
  // How many frames of `request` went out.
  int CountSent(const std::string& request) const {
    const Commands c = Sent();
    return static_cast<int>(std::count(c.begin(), c.end(), request));
  }

  // Nothing left switched on: no motor, regulator, belt compensation, augmented
  // braking or stopwatch.
  void ExpectAllOff() {
    sim::Controller& m = Machine();
    EXPECT_FALSE(m.Motor().On());
    EXPECT_FALSE(m.Regulator().On());
    EXPECT_FALSE(m.BeltCompensation());
    EXPECT_FALSE(m.AugmentedBraking());
    EXPECT_FALSE(m.Stopwatch1().Armed() || m.Stopwatch1().Running());
    EXPECT_FALSE(m.Stopwatch2().Armed() || m.Stopwatch2().Running());
  }

  sim::VirtualDevice device;
  object_test::RequestTap tap{platform, device};
};

}  // namespace quorlex::procedure_test
