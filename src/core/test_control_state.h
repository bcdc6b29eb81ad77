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
  // The status of the last command a procedure issued, once its transaction is through
  // (-1 while it is not); the update cycle fills it in.
  std::int32_t ProcCmdStatus = 0;
  // The command a procedure issued in the last pass, checked in the next one and issued
  // again when it failed (Command 0: none).
  struct IssuedCommand {
    std::int32_t Command = 0;
    std::uint8_t VarNum = 0;
    float Value = 0.0f;
  };
  IssuedCommand CheckedCommand;
  // The status record count when "Motor Off" last went out: a later record that still
  // shows the motor on sends it again.
  std::int32_t MotorOffStatusCount = 0;
  // A test ended on a controller that stopped answering: its shutdown goes out once the
  // controller answers again. The tick count of the last notice that it is still owed.
  bool ShutdownOwed = false;
  std::int32_t OwedNoticeTicks = 0;

  // Work fields of the regulated tests' procedure, kept between passes.
  bool StopNoticed = false;
  std::string RegulatedTestName;
  // The stop came from a device fault, so the procedure switches the device off itself.
  bool FaultStop = false;
  // StopTest's commands that failed, which the procedure sends again (bits by the
  // order of StopTest's commands); a stop with a failed command ends Aborted.
  std::uint8_t RegulatedOffOwed = 0;
  bool StopCommandFailed = false;
  // StopTest's own commands are on their way: the test ends once their outcome is known.
  bool StopCommandsRunning = false;

  // Work fields of the warm-up: its aborted flag and the ticks its times count with.
  bool WarmupAborted = false;
  std::int32_t WarmupStartTicks = 0;
  std::int32_t WarmupCurrentTicks = 0;
  // The roll speed when the warm-up switched the motor on (mph).
  float WarmupStartMPH = 0.0f;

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
