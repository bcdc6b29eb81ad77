#pragma once

#include <array>
#include <cstdint>

namespace quorlex {

// Process-wide state of the dynamometer tests: the running test, its completion status
// and the test parameters that the first connection gives their defaults.
struct TestControlState {
  // Running test selector; 0 = none.
  std::int32_t CurTest = 0;
  // Completion status of the latest test.
  std::int16_t LTCS = 0;
  // Whether a procedure sent a device command in its current tick.
  bool ProcCmdIssued = false;

  std::int32_t WarmupTestTimeSeconds = 0;
  float ParasiticsTestTopSpeedMPH = 0.0f;
  float ParasiticsTestBottomSpeedMPH = 0.0f;
  struct CoastdownWindow {
    float TopSpeed = 0.0f;
    float MidSpeed = 0.0f;
    float BottomSpeed = 0.0f;
    float TargetLoadHP = 0.0f;
  };
  // Index 0 the high window, 1 the low window.
  std::array<CoastdownWindow, 2> CoastdownWindows{};
  // The ASM mode's GTRL horsepower as torque at the mode speed (ft·lb).
  float ASMGTRLTorque = 0.0f;
};

}  // namespace quorlex
