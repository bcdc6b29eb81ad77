#pragma once

// One automation object against the in-process simulated controller, with the
// simulated operator at the dynamometer: the stage on which the fault matrix runs each
// procedure. Built on the procedure tests' own fixture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calibration/calibration_sim_test_support.h"

namespace quorlex::faults {

// A host call as the matrix saw it: when it was made and answered (virtual ms) and
// what it returned (0 is success; calls without a result code report 0).
struct HostCall {
  std::string member;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::int64_t result = 0;
  bool hasResult = false;
};

class Bench : public calibration_test::CalibrationSimTest {
 public:
  explicit Bench(sim::SimConfig config = {});
  void TestBody() override {}

  using CalibrationSimTest::ctx;
  using CalibrationSimTest::device;
  using CalibrationSimTest::dyne;
  using CalibrationSimTest::folder;
  using CalibrationSimTest::Machine;
  using CalibrationSimTest::op;
  using CalibrationSimTest::platform;
  using CalibrationSimTest::tap;

  std::string IniPath() const { return folder / "app/bin/Quorlex.INI"; }
  std::string Log() const;

  // A member call with a result code, timed on the virtual clock. A call that is still
  // not answered after `kHangMs` of virtual time calls `onHang` (which ends the case).
  std::int32_t Call(const std::string& member, const std::function<std::int32_t()>& call);
  bool CallBool(const std::string& member, const std::function<bool()>& call);
  void Wait(int ms) { platform.RunFor(ms); }
  bool WaitUntil(const std::function<bool()>& done, int maxMs) { return platform.RunUntil(done, maxMs); }
  bool WaitUntilTestEnded(int maxMs);
  bool WaitUntilCalibrationClosed(int maxMs);

  std::vector<HostCall> calls;
  // The member being called now, empty between calls.
  std::string inCall;
  std::function<void(const std::string& member)> onHang;
  // How long a procedure waits for its test or calibration to end: on a healthy run
  // longer than any of them takes, on a faulted run a while longer than the healthy one.
  int waitLimitMs = 900'000;

  static constexpr int kHangMs = 600'000;
};

}  // namespace quorlex::faults
