/*
 * Declares the automation object that hosts create and drive. An object keeps its own serial
 * settings, while the connection flag, the update cycle, the store and the test control data sit
 * in the shared ProcessContext, so a change made through one object shows in the others. Many
 * members come in pairs: one returns a std::int32_t status and a plain getter hands back a value.
 * The constructor and destructor count the living objects, and that count decides who resets and
 * who tears down the shared state.
 */
#pragma once

#include <cstdint>
#include <string>

#include "core/enumerations.h"

namespace quorlex {

// A forward declaration is enough because this header holds the context by reference; a source
// file that reaches into it includes core/process_context.h itself.
class ProcessContext;

// The automation object hosts create. Five fields are its own; everything else is
// process-wide and lives in the context it shares with every other object.
// Boolean members return bool here; the automation boundary carries true as -1.
class clsMahaInterface {
 public:
  // Raises AutomationObjects first, and the count of 1 marks the object that closes an open port,
  // stops both timers and clears the connection state. A lock is created when its handle is still
  // 0, so a second object reuses the first one's. A RuntimeError at any step is logged with the
  // tag of that step and not passed on, so the host still gets an object.
  explicit clsMahaInterface(ProcessContext& ctx);  // Class_Initialize
  // Disconnects before the count falls, because DisConnect still needs the locks and the form.
  // With two objects alive, releasing the one that connected ends the connection but takes the
  // count from 2 to 1, so locks and form stay; the next release brings it to 0 and closes them.
  ~clsMahaInterface();                             // Class_Terminate
  // A copy would not pass through the counting constructor, yet its destructor would lower
  // AutomationObjects, and the shared locks and form would go while another object still used
  // them.
  clsMahaInterface(const clsMahaInterface&) = delete;
  clsMahaInterface& operator=(const clsMahaInterface&) = delete;

  // Object, settings and errors.
  bool Active();
  // Hands back what Init last stored in this object, as Active, Parity and SerialPort do; before
  // Init it is 0.
  std::int32_t BaudRate();
  // Reads the process-wide flag, so it is true in an object that never called Connect while
  // another object's connection stands.
  bool Connected();
  std::string ErrorConstantToString(std::int32_t TheError);
  // Stores the settings and writes a trace line; it neither opens the port nor checks the values.
  // A baud rate of 9600 with parity "N" gives the CommSettings text "9600,N,8,1". Calling it again
  // replaces all five fields.
  void Init(bool BeActive, std::int16_t SerialPort, std::int32_t BaudRate, const std::string& Parity);
  // Ignores both names, logs that the member is not implemented and returns false, leaving the
  // settings from Init as they were.
  bool InitFromIniFile(const std::string& IniFileName, const std::string& SectionName);
  std::string Parity();
  // Logs that it is not implemented and writes no file. With no return value, the log is where
  // this shows.
  void SaveSettingsToIniFile(const std::string& IniFile, const std::string& SectionName);
  std::int16_t SerialPort();
  // Logs the call as not implemented and returns false.
  bool TraceMessagesOn();

  // Connection.
  bool Connect();
  // Also run by the destructor, and for the last object whether or not a connection was ever made,
  // so it has to cope with being called while unconnected.
  void DisConnect();
  // The result is the status of the read, not the version. It runs its own exchange with the
  // controller, which is why a call arriving inside a tick of the update cycle is queued until the
  // tick has returned.
  std::int32_t GetSlaveVersion();
  float SlaveVersion();

  // Update cycle.
  bool AutoUpdateEnabled();
  // Shares its name with the getter above, and the argument selects this one. The flag is
  // process-wide, and creating the first object clears it.
  void AutoUpdateEnabled(bool bState);
  std::int32_t AutoUpdateErrorCount();
  void ResetAutoUpdateErrorCount();
  float TimeSinceLastUpdate();
  bool Update();

  // Readings.
  float AccelTorque();
  float AccumulatedMiles();
  float AccumulatedTime();
  float BearingTemp();
  bool EStopPressed();
  float FrameTemp();
  float FWDSpeedMPH();
  float LastFakeDataReadTime();
  float LeftWeight();
  bool LiftEnable();
  bool LiftOverride();
  bool LiftStatus();
  std::int16_t MeasuringDirection();
  bool MotorFault();
  bool MotorOverTemp();
  float ParasiticsTorque();
  bool PAU1Enable();
  bool PAUIsOverTemp();
  float PAUTorque();
  float PrimaryAccelMPHPerSec();
  float PrimarySpeedMPH();
  // Sends a request to the controller and returns its status, so like GetSlaveVersion it has to
  // wait for a running tick to finish.
  std::int32_t ResetTestDistance();
  std::int32_t ResetTestTime();
  float RightWeight();
  float SecondarySpeedMPH();
  bool StartFakeDataPlayBack(const std::string& FakeDataFileName);
  bool StartUsingLiveData();
  bool UsingLiveData();

  // Dynamometer setup: analog inputs, system parameters and controller constants.
  // Most of these have no counterpart on this dynamometer and return fixed values.
  float BearingTempNegSpan();
  float BearingTempPosSpan();
  float BearingTempZeroVoltage();
  float CalArmLength();
  float CalWeight();
  float FrameTempNegSpan();
  float FrameTempPosSpan();
  float FrameTempZeroVoltage();
  float FWDBaseDistanceNegSpan();
  float FWDBaseDistancePosSpan();
  float FWDBaseDistanceZeroVoltage();
  float FWDBaseEquivalentWeight();
  float FWDBaseMaxWheelbase();
  float FWDBaseMinWheelbase();
  float FWDPulsesPerRev();
  std::int32_t GetAnalogInputCalibration(QEDRAAnalogInputIndeces WhichInput);
  std::int32_t GetPIDConstants(QEDRAPIDIndeces WhichPID);
  std::int32_t GetSystemParameter(std::uint8_t WhichParam);
  bool HasActiveRestaints();
  bool IsFWDDyno();
  float LeftScaleNegSpan();
  float LeftScalePosSpan();
  float LeftScaleZeroVoltage();
  std::int32_t NegativeVoltageSpanAnalogInput(QEDRAAnalogInputIndeces WhichInput);
  float PAU1TorqueNegSpan();
  float PAU1TorquePosSpan();
  float PAU1TorqueZeroVoltage();
  float PAUGearRatio();
  std::int32_t PositiveVoltageSpanAnalogInput(QEDRAAnalogInputIndeces WhichInput);
  float PrimaryPulsesPerRev();
  std::int32_t ResetPIDValues(QEDRAPIDIndeces WhichPID);
  float RestraintBackoffTime();
  float RightScaleNegSpan();
  float RightScalePosSpan();
  float RightScaleZeroVoltage();
  float RollDiameter();
  float ScaleCalArmRatio();
  float ScaleCalWeight();
  float SecondaryPulsesPerRev();
  std::int32_t SetAnalogInputCalibration(QEDRAAnalogInputIndeces WhichInput, float NewZeroVolts,
                                         float NewPosVoltsSpan, float NewNegVoltsSpan);
  std::int32_t SetPIDConstants(QEDRAPIDIndeces WhichPID, float NewP, float NewI, float NewD);
  std::int32_t SetSystemParameter(QEDRASysParamIndeces WhichParam, float NewValue);
  float SpeedPIDD();
  float SpeedPIDI();
  float SpeedPIDP();
  float TempInputHighCalDegreesF();
  float TempInputLowCalDegreesF();
  float TorquePIDD();
  float TorquePIDI();
  float TorquePIDP();
  float TWDEquivalentWeight();
  std::int32_t ZeroAnalogInput(QEDRAAnalogInputIndeces WhichInput);

  // Load cell and weight scale calibration: starts the operator-guided procedure.
  std::int32_t SpanAnalogInput(QEDRAAnalogInputIndeces WhichInput);
  // Lifts, restraints and the front-wheel-drive base. Only the lifts act; the machine
  // has no restraint drive and no front-wheel-drive roll set.
  std::int32_t CenterRestraints();
  bool CenterRestraintsEnable();
  std::int32_t EdgeRestraints();
  bool EdgeRestraintsEnable();
  bool EngageFWDBaseEnable();
  bool ExtendFWDBaseEnable();
  std::int32_t ExtendFWDBaseToLimit();
  bool FWDBaseAtExtendLimit();
  bool FWDBaseAtRetractLimit();
  bool FWDBaseLiftEnable();
  bool FWDBaseLiftStatus();
  bool FWDBaseMoving();
  float FWDWheelBase();
  bool LeftRestraintCentered();
  bool LeftRestraintIn();
  bool LeftRestraintMoving();
  std::int32_t LowerLifts(bool TWDLift, bool FWDLift);
  std::int32_t RaiseLifts(bool TWDLift, bool FWDLift);
  bool RetractFWDBaseEnable();
  std::int32_t RetractFWDBaseToLimit();
  bool RetraintsEdged();
  bool RightRestraintCentered();
  bool RightRestraintIn();
  bool RightRestraintMoving();
  std::int32_t SetFWDBaseDistance(float NewWheelbaseOrOffset, bool MoveRelative);
  std::int32_t SetFWDBaseState(bool BeInFWDMode);
  std::int32_t StopFWDBase();
  std::int32_t StopRestraints();
  // Test control and warm-up.
  std::int32_t CurTest();
  std::int32_t LastTestCompletionStatus();
  std::int32_t StartTest(std::int32_t TestIndex);
  // SpanAnalogInput calls this just before it starts a calibration and ignores the status, so a
  // failed stop does not hold the calibration back.
  std::int32_t StopTest();
  std::int32_t GetWarmupTestParameters();
  std::int32_t SetWarmupTestParameters(float NewWarmupTimeSeconds);
  bool WarmupMotorEnable();
  float WarmupTestTimeSeconds();

  // Constant-target and ASM modes.
  float ASM2525GTRLHP();
  // The ASM getters return the values in the context's test control data without asking the
  // controller. They change after a successful SetASMTestParameters, or after GetASMTestParameters
  // has found a known mode.
  float ASM2525TRLHP();
  float ASM5015GTRLHP();
  float ASM5015TRLHP();
  std::uint8_t ASMTestMode();
  // This getter, the manual target and the other three ramp rates log that they are not
  // implemented and return 0, so a 0 here says nothing about the controller.
  float ConstantTargetTestManualRampRate();
  float ConstantTargetTestManualTarget();
  QEDRACTTModeIndeces ConstantTargetTestMode();
  float ConstantTargetTestPowerRampRate();
  // The power, speed and torque targets are the last ones written or read back successfully; a
  // failed exchange leaves the earlier value in place.
  float ConstantTargetTestPowerTarget();
  float ConstantTargetTestSpeedRampRate();
  float ConstantTargetTestSpeedTarget();
  float ConstantTargetTestTorqueRampRate();
  float ConstantTargetTestTorqueTarget();
  // Returns a status; the values read are then fetched through the ASM getters. The constant load,
  // speed and power members below work in the same two steps.
  std::int32_t GetASMTestParameters();
  std::int32_t GetConstantLoadTestParameters();
  std::int32_t GetConstantPowerTestParameters();
  std::int32_t GetConstantSpeedTestParameters();
  // Returns gQEDRAErrUnknownCommand whether or not a controller is connected, as
  // SetManualLoadTestParameters does.
  std::int32_t GetManualLoadTestParameters();
  std::int32_t SetASMTestParameters(QEDRAASMTestModeIndeces ASMTestMode, float ASM5015TRLHP, float ASM5015GTRLHP,
                                    float ASM2525TRLHP, float ASM2525GTRLHP);
  std::int32_t SetConstantLoadTestParameters(float NewTargetFtLbs, float NewRamprateFtLbsPerSecond);
  std::int32_t SetConstantPowerTestParameters(float NewTargetHP, float NewRampRateHPPerSecond);
  std::int32_t SetConstantSpeedTestParameters(float NewTargetMPH, float NewRampRateMPHPerSecond);
  // Records the mode in the context and sends nothing to the controller, but still demands a
  // connection and a known mode.
  std::int32_t SetConstantTargetTestingMode(QEDRACTTModeIndeces NewTestingMode);
  std::int32_t SetManualLoadTestParameters(float NewTargetPercent, float NewRampRatePercentPerSecond);

  // Vehicle simulation mode.
  float AvgISEPercent();
  std::int32_t GetVehSimTestHPIntWinErrors(std::uint8_t WhichWindow);
  std::int32_t GetVehSimTestHPIntWinParameters(std::uint8_t WhichWindow);
  std::int32_t GetVehSimTestParameters();
  std::int32_t ResetVehSimTestHPIntWinErrors(std::uint8_t WhichWindow);
  std::int32_t ResetVehSimTestISE();
  std::int32_t SetVehSimTestHPIntWinParameters(std::uint8_t WhichWindow, float WindowStartTime, float WindowEndTime,
                                               bool OnlyIntegrateInWindow);
  // The result is 16 bits wide where the neighbouring setters return 32, so a value outside -32768
  // to 32767 would not survive the return.
  std::int16_t SetVehSimTestParameters(bool VehSimTestInertiaSimEnabled, bool VehSimTestAugBrakingEnabled,
                                       float VehSimTestAugBrakingForceLimit,
                                       float VehSimtestAugBrakingForceMultiplier, float VehSimTestVehicleWeight,
                                       float VehSimTestTRLHPAt50, float VehSimTestTRLHPAPF, float VehSimTestTRLHPBPF,
                                       float VehSimTestTRLHPCPF, float VehSimTestGTRLHPAt50,
                                       float VehSimTestGTRLHPAPF, float VehSimTestGTRLHPBPF,
                                       float VehSimTestGTRLHPCPF);
  bool VehSimTestAugBreakingActive();
  bool VehSimTestAugBreakingEnabled();
  float VehSimTestAugBreakingForceLimit();
  float VehSimTestAugBreakingForceMultiplier();
  float VehSimTestGTRLHPAPF();
  float VehSimTestGTRLHPAt50();
  float VehSimTestGTRLHPBPF();
  float VehSimTestGTRLHPCPF();
  // The window number is signed in these getters but an unsigned byte in the members above, so a
  // negative number can arrive here and not there.
  float VehSimTestHPIntWinActualHPSum(std::int16_t WhichWin);
  float VehSimTestHPIntWinAvgHPEHP(std::int16_t WhichWin);
  float VehSimTestHPIntWinAvgHPEPercent(std::int16_t WhichWin);
  float VehSimTestHPIntWinInstHPEHP(std::int16_t WhichWin);
  float VehSimTestHPIntWinInstHPEPercent(std::int16_t WhichWin);
  float VehSimTestHPIntWinNumSamples(std::int16_t WhichWin);
  float VehSimTestHPIntWinTargetHPSum(std::int16_t WhichWin);
  bool VehSimTestInertiaSimEnabled();
  bool VehSimTestOnlyIntegrateInWindow(std::int16_t WhichWin);
  float VehSimTestTRLHPAPF();
  float VehSimTestTRLHPAt50();
  float VehSimTestTRLHPBPF();
  float VehSimTestTRLHPCPF();
  float VehSimTestVehicleWeight();
  float VehSimTestWindowEndTime(std::int16_t WhichWin);
  float VehSimTestWindowStartTime(std::int16_t WhichWin);

  // Parasitic losses and their save into the controller.
  std::int32_t SetParasiticsTestParameters(float NewTopSpeedMPH, float NewBottomSpeedMPH);
  std::int32_t GetParasiticsTestParameters();
  std::int32_t GetParasiticsCurves();
  float ParasiticsTestTopSpeedMPH();
  float ParasiticsTestBottomSpeedMPH();
  std::int32_t ResetParasitics(bool ResetFWDData);
  // The last four parameters are non-const references, so a caller must pass four float variables
  // to receive the values; the status comes back separately.
  std::int32_t GetParasiticsAtSpeed(float TheSpeed, float& TWDRawPara, float& FWDRawPara, float& TWDUnseenPara,
                                    float& FWDUnseenPara);
  float TWDTorqueVsMPHCurveA();
  float TWDTorqueVsMPHCurveB();
  float TWDTorqueVsMPHCurveC();
  float TWDRawTorqueVsMPHCurveA();
  float TWDRawTorqueVsMPHCurveB();
  float TWDRawTorqueVsMPHCurveC();
  float FWDTorqueVsMPHCurveA();
  float FWDTorqueVsMPHCurveB();
  float FWDTorqueVsMPHCurveC();
  float FWDRawTorqueVsMPHCurveA();
  float FWDRawTorqueVsMPHCurveB();
  float FWDRawTorqueVsMPHCurveC();
  std::int32_t SaveCalibrationToFLASH();

  // Coastdown.
  std::int32_t SetCoastdownTestParameters(float NewHiWinHiSpeed, float NewHiWinLoSpeed, float NewHiWinLoadHP,
                                          float NewLoWinHiSpeed, float NewLoWinLoSpeed, float NewLoWinLoadHP);
  // Does no exchange and returns gQEDRAErrNoError even without a connection; the window getters
  // below read memory directly.
  std::int32_t GetCoastdownTestParameters();
  // Runs CoastdownResultsIO and then returns gQEDRAErrNoError; the values are fetched through the
  // CDTestTopWindow and CDTestBottomWindow getters.
  std::int32_t GetLastCoastdownTestResults();
  float CDTestHiWinTopSpeed();
  float CDTestHiWinBottomSpeed();
  float CDTestHiWinTargetLoadHP();
  float CDTestLoWinTopSpeed();
  float CDTestLoWinBottomSpeed();
  float CDTestLoWinTargetLoadHP();
  bool CDTestTopWindowRun();
  float CDTestTopWindowCalcTime();
  float CDTestTopWindowActualTime();
  float CDTestTopWindowActualTopSpeed();
  float CDTestTopWindowActualBottomSpeed();
  float CDTestTopWindowActualHP();
  bool CDTestBottomWindowRun();
  float CDTestBottomWindowCalcTime();
  float CDTestBottomWindowActualTime();
  float CDTestBottomWindowActualTopSpeed();
  float CDTestBottomWindowActualBottomSpeed();
  float CDTestBottomWindowActualHP();

  // The instance's own fields.
  struct Fields {
    // The defaults are also the state after construction, since the constructor assigns a fresh
    // Fields{}.
    std::int16_t SerialPort = 0;
    std::int32_t BaudRate = 0;
    std::string Parity;
    // Derived from BaudRate and Parity by Init, with 8 data bits and 1 stop bit fixed; code that
    // changes either field must rebuild this text too.
    std::string CommSettings;
    bool Active = false;
  };
  // Returns a reference to the live fields, not a copy: a later Init shows through it, and it must
  // not be kept beyond the object's life.
  const Fields& fields() const { return m_; }

 private:
  // The connection sequence and its device-information read; both return the status
  // of the last transaction they ran.
  std::int32_t PrepareDyne();
  std::int32_t ReadDyneInformation();
  // Whether the running test still gets the ticks that can end it.
  bool TestTickRuns() const;

  // Not owned. The context must outlive the object, because the destructor still logs, disconnects
  // and lowers the count through it.
  ProcessContext& ctx_;
  Fields m_;
};

}  // namespace quorlex
