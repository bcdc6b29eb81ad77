/*
 * A plain record without logic of its own, held by value in the process context so that code given
 * the context works on one shared copy. Numbers start at 0 and flags at false, except for the
 * status count, so a zero reading alone does not prove that the device reported it.
 */
#pragma once

#include <array>
#include <cstdint>

#include "platform/local_date_time.h"

namespace quorlex {

// The last known value of everything the dynamometer reports, in server units.
struct DyneStore {
  // Status.
  std::array<bool, 16> DyneStatusBits{};
  LocalDateTime LastStatusTime;
  LocalDateTime PreviousStatusTime;
  // Starts at -1, so a count of 0 can be told from a store whose count was never set.
  std::int32_t StatusCount = -1;
  std::int32_t OverTempSince = 0;
  // Needed beside OverTempSince because that field's initial 0 is also a value it could properly
  // hold.
  bool OverTempSeen = false;
  bool RegulatorOn = false;
  bool LiftEnable = false;

  // Live readings.
  float PrimarySpeedMPH = 0.0f;
  float PreviousSpeedMPH = 0.0f;
  std::int32_t LastSpeedTicks = 0;
  std::int32_t PreviousSpeedTicks = 0;
  float ParasiticsTorque = 0.0f;
  float PowerHP = 0.0f;
  float TorqueFtLb = 0.0f;
  float PrimaryAccelMPHPerSec = 0.0f;
  // Single precision carries about seven digits: near 100000 neighbouring values lie about 0.008
  // apart, so smaller additions can vanish.
  float DistanceMiles = 0.0f;
  float LeftWeight = 0.0f;
  float RightWeight = 0.0f;
  float TotalWeight = 0.0f;
  float BearingTemp = 0.0f;
  float FrameTemp = 0.0f;
  float ISEPercent = 0.0f;
  float Stopwatch1 = 0.0f;
  float Stopwatch2 = 0.0f;
  std::int16_t MeasuringDirection = 0;

  // Device information and parameters.
  float SlaveVersion = 0.0f;
  float RollDiameter = 0.0f;
  float TorqueHPConstant = 0.0f;
  float BaseInertia = 0.0f;
  std::int16_t TorqueRegRelease = 0;
  float RawValVar51 = 0.0f;
  float RawValVar52 = 0.0f;
  float RawValVar53 = 0.0f;
  float ParasiticLossesAHP = 0.0f;
  float ParasiticLossesBHP = 0.0f;
  float ParasiticLossesCHP = 0.0f;
  float TWDTorqueVsMPHCurveA = 0.0f;
  float TWDTorqueVsMPHCurveB = 0.0f;
  float TWDTorqueVsMPHCurveC = 0.0f;
  float ParasiticsK = 0.0f;
  float RawValVar98 = 0.0f;
  float RawValVar99 = 0.0f;
  float ParasiticLossesHP15 = 0.0f;
  float ParasiticLossesHP25 = 0.0f;
  float CalWeightRaw = 0.0f;
  float AmplificationScale1 = 0.0f;
  float AmplificationScale2 = 0.0f;
  float SpeedTarget = 0.0f;
  float TorqueTarget = 0.0f;
  float ASMPwrTarget = 0.0f;
  float ASMGtrl = 0.0f;
  float ASMSpeed = 0.0f;
  float DSRVehWeight = 0.0f;
  float DSRCoefA = 0.0f;
  float DSRCoefB = 0.0f;
  float DSRCoefC = 0.0f;
  float GTRLCoefA = 0.0f;
  float GTRLCoefB = 0.0f;
  float GTRLCoefC = 0.0f;
};

}  // namespace quorlex
