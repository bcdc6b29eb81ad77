#pragma once

#include <set>
#include <string>
#include <vector>

#include "server/object_test_support.h"
#include "sim/virtual_device.h"

namespace quorlex::setup_test {

// A machine whose rolls keep the speed they are given and whose readings carry no
// noise, so a test can stand the rolls at an exact speed.
inline sim::SimConfig SteadyMachine() {
  sim::SimConfig config;
  config.true_losses = {0.0, 0.0, 0.0};
  config.noise = {0.0, 0.0, 0.0, 0.0, 0.0};
  return config;
}

// An automation object for COM1 at 9600 baud with the simulated controller on the
// line and a tap noting what the host sends.
class SimulatedDynoTest : public object_test::ObjectTest {
 protected:
  SimulatedDynoTest() {
    dyne.Init(true, 1, 9600, "N");
    tap.beforeDevice = [this](const std::string& request) {
      if (fault_.rule == nullptr || request != fault_.frame) return;
      (faults.*fault_.rule).next = fault_.times;
      fault_ = {};
    };
  }
  // The object's release still talks to the controller, so it goes first.
  ~SimulatedDynoTest() override { object.reset(); }

  // Connects and forgets the connection's traffic.
  void ConnectQuietly() {
    ASSERT_TRUE(dyne.Connect());
    tap.log.Clear();
  }

  // Stands the rolls at `mph` and lets the update cycle read it.
  void RollsAt(double mph) {
    device.Machine().SetRollSpeedMph(mph);
    platform.RunFor(1100);
  }

  // What the host sent since the last Clear, handshakes and the update cycle's polls
  // left out (a poll may still go out while a member waits for the cycle to stop).
  std::vector<std::string> Sent() const {
    static const std::set<std::string> polls = {"C", "D", "E210", "E216", "E217", "E222", "E224", "E225", "E244"};
    std::vector<std::string> sent;
    for (const std::string& frame : tap.log.Commands()) {
      if (!polls.contains(frame)) sent.push_back(frame);
    }
    return sent;
  }

  // Arms a fault of the controller for `times` occasions when the host first sends
  // `frame`, so that the update cycle's polls do not use it up.
  void FaultOn(const std::string& frame, sim::FaultRule sim::FaultSwitches::*rule, int times) {
    fault_ = {frame, rule, times};
  }

  sim::VirtualDevice device{platform, SteadyMachine()};
  object_test::RequestTap tap{platform, device};
  sim::FaultSwitches& faults = device.Machine().Faults();

 private:
  struct ArmedFault {
    std::string frame;
    sim::FaultRule sim::FaultSwitches::*rule = nullptr;
    int times = 0;
  } fault_;
};

}  // namespace quorlex::setup_test
