/*
 * Turns the dynamometer's current readings into CSV rows, flushed to disk as they come. TakeSample
 * asks the interface for one value after another and derives the power through RollPowerHp;
 * CsvRecording then writes such samples below a header row. The columns in Header and the values
 * in Add are matched by position alone, so a new field has to go into both at the same place.
 */
#include "client/reading_sample.h"

#include <cstdio>

namespace quorlex::client {

float RollPowerHp(float torqueFtLb, float speedMph, float rollDiameterIn) {
  // Written as a negated test so that a NaN diameter gives 0 as well as a zero or negative one.
  if (!(rollDiameterIn > 0)) return 0;
  // Force at the roll surface (lb) times speed (mph) over 375 gives hp.
  const double forceLb = torqueFtLb / (rollDiameterIn / 24.0);
  // For example, 100 ft-lb on a 24 in roll is 100 lb at the surface, and at 50 mph 100 * 50 / 375
  // = 13.3 hp.
  return static_cast<float>(forceLb * speedMph / 375.0);
}

ReadingSample TakeSample(clsMahaInterface& maha, double seconds, float rollDiameterIn) {
  ReadingSample s;
  s.seconds = seconds;
  s.speedMph = maha.PrimarySpeedMPH();
  s.accelMphPerSec = maha.PrimaryAccelMPHPerSec();
  s.torqueFtLb = maha.PAUTorque();
  // Uses the speed and torque already stored, so the row's power agrees with its own columns.
  s.powerHp = RollPowerHp(s.torqueFtLb, s.speedMph, rollDiameterIn);
  s.leftWeightLb = maha.LeftWeight();
  s.rightWeightLb = maha.RightWeight();
  s.bearingTempF = maha.BearingTemp();
  s.frameTempF = maha.FrameTemp();
  s.liftsUp = maha.LiftStatus();
  s.motorFault = maha.MotorFault();
  s.motorOverTemp = maha.MotorOverTemp();
  s.pauOverTemp = maha.PAUIsOverTemp();
  s.curTest = maha.CurTest();
  s.completionStatus = maha.LastTestCompletionStatus();
  return s;
}

const char* CsvRecording::Header() {
  return "time_s,speed_mph,accel_mph_per_s,torque_ftlb,power_hp,left_weight_lb,right_weight_lb,bearing_temp_f,"
         "frame_temp_f,lifts_up,motor_fault,motor_over_temp,pau_over_temp,test,test_status";
}

CsvRecording::CsvRecording(const std::string& path) : path_(path), file_(path, std::ios::out | std::ios::trunc) {
  if (!file_) throw ClientError("cannot write the recording " + path);
  file_ << Header() << "\n";
}

void CsvRecording::Add(const ReadingSample& s) {
  char row[320];
  std::snprintf(row, sizeof row, "%.3f,%.3f,%.3f,%.3f,%.3f,%.1f,%.1f,%.1f,%.1f,%d,%d,%d,%d,%d,%d\n", s.seconds,
                double{s.speedMph}, double{s.accelMphPerSec}, double{s.torqueFtLb}, double{s.powerHp},
                double{s.leftWeightLb}, double{s.rightWeightLb}, double{s.bearingTempF}, double{s.frameTempF},
                s.liftsUp ? 1 : 0, s.motorFault ? 1 : 0, s.motorOverTemp ? 1 : 0, s.pauOverTemp ? 1 : 0, s.curTest,
                s.completionStatus);
  file_ << row;
  // Flushing pushes the row out now, so a failed write shows at this row and the count below
  // leaves it out.
  file_.flush();
  if (!file_) throw ClientError("cannot write the recording " + path_);
  ++rows_;
}

}  // namespace quorlex::client
