#include "link/store_dyne_data.h"

#include <string>

#include "link/variable_catalogue.h"
#include "platform/named_semaphores.h"
#include "core/process_context.h"
#include "core/tick_count.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr std::int32_t kGetTestValues = 67;
constexpr std::int32_t kGetStatus = 68;
constexpr std::int32_t kGetVariable = 69;

constexpr std::int32_t kStatusCountLimit = 99999;
constexpr std::int32_t kStatusCountRestart = 9;
constexpr int kOverTempBit = 13;
constexpr std::int32_t kOverTempDebounceMs = 5000;
// 74.57 raw units of the controller's loss figures make one HP.
constexpr double kRawPerHP = 74.57;
constexpr float kAveragingAboveMPH = 3.0f;

void SpeedUpdate(ProcessContext& ctx, float s) {
  DyneStore& store = ctx.store;
  store.PreviousSpeedTicks = store.LastSpeedTicks;
  store.LastSpeedTicks = ctx.platform.TickCount();
  const float old = store.PrimarySpeedMPH;
  store.PreviousSpeedMPH = old;
  store.PrimarySpeedMPH = old > kAveragingAboveMPH ? CSng((double(old) + s) / 2.0) : s;
  store.ParasiticsTorque = GetParasiticTorque(ctx, -1.0f);
}

void OverTempDebounce(ProcessContext& ctx) {
  DyneStore& store = ctx.store;
  const std::int32_t now = ctx.platform.TickCount();
  if (!store.DyneStatusBits[kOverTempBit]) {
    store.OverTempSeen = false;
    store.OverTempSince = now;
    return;
  }
  if (!store.OverTempSeen) {
    store.OverTempSeen = true;
    store.OverTempSince = now;
  }
  if (TicksSince(now, store.OverTempSince) <= kOverTempDebounceMs) store.DyneStatusBits[kOverTempBit] = false;
}

void StoreStatus(ProcessContext& ctx) {
  DyneStore& store = ctx.store;
  store.PreviousStatusTime = store.LastStatusTime;
  store.LastStatusTime = ctx.platform.Now();
  store.StatusCount = store.StatusCount >= kStatusCountLimit ? kStatusCountRestart : store.StatusCount + 1;
  store.DyneStatusBits = ctx.parser.ParsedStatusBits;
  if (store.StatusCount <= 0) store.OverTempSince = ctx.platform.TickCount();
  OverTempDebounce(ctx);
}

float LossHP(float raw) { return CSng(raw / kRawPerHP); }

// Files slot 0 under its variable number; tag follows the step for the error log.
void StoreVariable(ProcessContext& ctx, const VariableSlot& slot, std::string& tag) {
  DyneStore& store = ctx.store;
  const float V = slot.Value;
  const float R = slot.RawValue;
  const double K = store.TorqueHPConstant;
  switch (slot.VarNum) {
    case VERSION: tag = "3010"; store.SlaveVersion = V; break;
    case ROLLDIAMETER: tag = "3020"; store.RollDiameter = V; break;
    case BASEINERTIA: tag = "3030"; store.BaseInertia = V; break;
    case TORQUE_REG_RELEASE: tag = "3260"; store.TorqueRegRelease = CInt(R); break;
    case PARASITIC_LOSSES_A:
      tag = "3170";
      store.RawValVar51 = R;
      store.ParasiticLossesAHP = LossHP(R);
      store.TWDTorqueVsMPHCurveA = CSng(K * store.ParasiticLossesAHP / 50.0);
      break;
    case PARASITIC_LOSSES_B:
      tag = "3180";
      store.RawValVar52 = R;
      store.ParasiticLossesBHP = LossHP(R);
      store.TWDTorqueVsMPHCurveB = CSng(store.ParasiticLossesBHP * K / 2500.0);
      break;
    case PARASITIC_LOSSES_C:
      tag = "3190";
      store.RawValVar53 = R;
      store.ParasiticLossesCHP = LossHP(R);
      store.TWDTorqueVsMPHCurveC = CSng(store.ParasiticLossesCHP * K / 125000.0);
      break;
    case AMPLIFICATION_SCALE1: tag = "3370"; store.AmplificationScale1 = V; break;
    case AMPLIFICATION_SCALE2: tag = "3380"; store.AmplificationScale2 = V; break;
    case CAL_WEIGHT: tag = "3270"; store.CalWeightRaw = R; break;
    case LOSSES_15MPH:
      tag = "3200";
      store.RawValVar98 = R;
      store.ParasiticLossesHP15 = LossHP(R);
      break;
    case LOSSES_25MPH:
      tag = "3210";
      store.RawValVar99 = R;
      store.ParasiticLossesHP25 = LossHP(R);
      break;
    case SPEEDTARGET: tag = "3280"; store.SpeedTarget = V; break;
    case TORQUETARGET: tag = "3290"; store.TorqueTarget = V; break;
    case DSR_VEHWEIGHT: tag = "3300"; store.DSRVehWeight = V; break;
    case DSR_C: tag = "3310"; store.DSRCoefC = V; break;
    case DSR_B: tag = "3320"; store.DSRCoefB = V; break;
    case DSR_A: tag = "3330"; store.DSRCoefA = V; break;
    case SPEED: tag = "3040"; SpeedUpdate(ctx, V); break;
    case ACCELERATION: tag = "3070"; store.PrimaryAccelMPHPerSec = V; break;
    case POWER: tag = "3050"; store.PowerHP = V; break;
    case GTRL_A: tag = "3340"; store.GTRLCoefA = V; break;
    case GTRL_B: tag = "3350"; store.GTRLCoefB = V; break;
    case GTRL_C: tag = "3360"; store.GTRLCoefC = V; break;
    case RIGHTWEIGHT:
      tag = "3100";
      store.RightWeight = V;
      store.TotalWeight = CSng(double(V) + store.LeftWeight);
      break;
    case LEFTWEIGHT:
      tag = "3090";
      store.LeftWeight = V;
      store.TotalWeight = CSng(double(V) + store.RightWeight);
      break;
    case ISE: tag = "3140"; store.ISEPercent = V; break;
    case FORCETEMP: tag = "3130"; store.FrameTemp = V; break;
    case BEARINGTEMP: tag = "3120"; store.BearingTemp = V; break;
    case DISTANCE: tag = "3080"; store.DistanceMiles = V; break;
    case STOPWATCH1: tag = "3150"; store.Stopwatch1 = V; break;
    case ASMPWRTARGET: tag = "3230"; store.ASMPwrTarget = V; break;
    case ASMGTRL: tag = "3240"; store.ASMGtrl = V; break;
    case ASMSPEED: tag = "3250"; store.ASMSpeed = V; break;
    case TORQUE: tag = "3060"; store.TorqueFtLb = V; break;
    case STOPWATCH2: tag = "3160"; store.Stopwatch2 = V; break;
    case MEASURING_DIRECTION: tag = "3220"; store.MeasuringDirection = CInt(V); break;
    default: break;
  }
}

void StoreSteps(ProcessContext& ctx, std::int32_t CurrentCommand, std::string& tag) {
  const auto& slots = ctx.variables.VariableSlots;
  switch (CurrentCommand) {
    case kGetTestValues:
      tag = "2000";
      ctx.store.PowerHP = slots[0].Value;
      ctx.store.TorqueFtLb = slots[1].Value;
      SpeedUpdate(ctx, slots[2].Value);
      break;
    case kGetStatus:
      tag = "1000";
      StoreStatus(ctx);
      break;
    case kGetVariable: {
      tag = "3000";
      const VariableSlot& slot = slots[0];
      StoreVariable(ctx, slot, tag);
      if (ctx.log.GetVar) {
        ctx.log.WriteLog("Get_Variable-Cmd:" + std::string(1, char(CurrentCommand)) + " Var:" +
                         GetMahaVarName(slot.VarNum) + "  ZorvelNum:" + FormatNumber(slot.VarNum, "000") +
                         ", Raw:" + FormatNumber(slot.RawValue, "0.000") + ", Zorvel:" +
                         FormatNumber(slot.Value, "0.000"));
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void StoreDyneData(ProcessContext& ctx, std::int32_t CurrentCommand) {
  std::string tag = "10";
  const bool locked = ctx.semaphores.Wait(ctx.MahaReadingsLock, NamedSemaphores::kInfinite);
  try {
    StoreSteps(ctx, CurrentCommand, tag);
  } catch (const RuntimeError& error) {
    if (locked) ctx.semaphores.Release(ctx.MahaReadingsLock);
    ctx.log.LogError(error.Number(), error.Description(), "modMain: StoreDyneData (" + tag + ")", 0);
    return;
  }
  if (locked) ctx.semaphores.Release(ctx.MahaReadingsLock);
}

float GetParasiticTorque(ProcessContext& ctx, float SpeedMPH) {
  const DyneStore& store = ctx.store;
  double x = 0.0;
  if (SpeedMPH >= 0.0f) {
    if (SpeedMPH > 2.0f) x = SpeedMPH;
  } else if (store.PrimarySpeedMPH > 2.0f && (ctx.testControl.CurTest == 4 || ctx.testControl.CurTest == 5 || ctx.testControl.CurTest == 6)) {
    x = store.PrimarySpeedMPH;
  }
  if (!(x > 0.1)) return 0.0f;
  return CSng(double(store.TWDTorqueVsMPHCurveA) + double(store.TWDTorqueVsMPHCurveB) * x +
              double(store.TWDTorqueVsMPHCurveC) * x * x);
}

}  // namespace quorlex
