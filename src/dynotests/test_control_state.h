#pragma once

#include <array>
#include <cstdint>
#include <string>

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

  // Test control: the index the last accepted start was given (kept after the test
  // ends), the stop request, the running procedure's stage and the stage the stage
  // trace last printed.
  std::int16_t StartedTestIndex = 0;
  bool AbortReq = false;
  std::int16_t TestStage = 0;
  std::int16_t LastLoggedStage = 0;
  // The shutdown sequence: its next step and its status (Completed while none runs).
  std::int16_t PDTS_Step = 0;
  std::int16_t PDTS_CS = 3;

  // Work fields of the regulated tests' procedure, kept between passes.
  bool StopNoticed = false;
  std::string RegulatedTestName;
  // The stop came from a device fault, so the procedure switches the device off itself.
  bool FaultStop = false;

  // Work fields of the warm-up: its aborted flag and the ticks its times count with.
  bool WarmupAborted = false;
  std::int32_t WarmupStartTicks = 0;
  std::int32_t WarmupCurrentTicks = 0;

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

  // The constant-target mode (0 manual, 1 torque, 2 speed, 3 power) that picks the
  // regulator, and the constant-load target the shutdown writes back (ft·lb).
  std::uint8_t ConstantTargetTestMode = 0;
  float ConstantTargetTestTorqueTarget = 0.0f;
  // The ASM mode's GTRL horsepower as torque at the mode speed (ft·lb).
  float ASMGTRLTorque = 0.0f;
};

}  // namespace quorlex
