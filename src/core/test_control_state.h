#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/coastdown_state.h"
#include "core/parasitics_state.h"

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

  // The other constant-target and the ASM settings: what the host last set (or read
  // back) for the controller's regulators.
  float ConstantTargetTestSpeedTarget = 0.0f;       // mph
  float ConstantTargetTestPowerTarget = 0.0f;       // HP
  std::uint8_t ASMTestMode = 0;                     // QEDRAASMTestModeIndeces
  float ASM5015TRLHP = 0.0f;
  float ASM5015GTRLHP = 0.0f;
  float ASM2525TRLHP = 0.0f;
  float ASM2525GTRLHP = 0.0f;

  // Vehicle simulation: the road-load description as the host gave it (or as read
  // back from the controller's coefficients).
  bool VehSimTestAugBreakingEnabled = false;
  float VehSimTestVehicleWeight = 0.0f;             // lb
  float VehSimTestTRLHPAt50 = 0.0f;                 // HP
  float VehSimTestTRLHPAPF = 0.0f;
  float VehSimTestTRLHPBPF = 0.0f;
  float VehSimTestTRLHPCPF = 0.0f;
  float VehSimTestGTRLHPAt50 = 0.0f;                // HP
  float VehSimTestGTRLHPAPF = 0.0f;
  float VehSimTestGTRLHPBPF = 0.0f;
  float VehSimTestGTRLHPCPF = 0.0f;

  // The parasitic-loss test's and the coastdown's work fields and results.
  ParasiticsWork Parasitics;
  CoastdownWork Coastdown;
};

}  // namespace quorlex
