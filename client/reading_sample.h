#pragma once

#include <fstream>
#include <string>

#include "maha_proxy.h"

namespace quorlex::client {

// One update of the readings as a run records it.
struct ReadingSample {
  double seconds = 0;  // since the run started
  float speedMph = 0;
  float accelMphPerSec = 0;
  float torqueFtLb = 0;
  float powerHp = 0;
  float leftWeightLb = 0;
  float rightWeightLb = 0;
  float bearingTempF = 0;
  float frameTempF = 0;
  bool liftsUp = false;
  bool motorFault = false;
  bool motorOverTemp = false;
  bool pauOverTemp = false;
  std::int32_t curTest = 0;
  std::int32_t completionStatus = 0;
};

// The readings now. The power is the one absorbed at the rolls: their torque's force at
// the roll surface times the speed.
ReadingSample TakeSample(clsMahaInterface& maha, double seconds, float rollDiameterIn);

// The power in hp of a torque at the rolls (ft-lb) at a speed (mph).
float RollPowerHp(float torqueFtLb, float speedMph, float rollDiameterIn);

// A recording of a run: a header row, then one row per update of the readings.
class CsvRecording {
 public:
  // Throws ClientError when the file cannot be written.
  explicit CsvRecording(const std::string& path);
  void Add(const ReadingSample& s);
  int Rows() const { return rows_; }

  static const char* Header();

 private:
  std::string path_;
  std::ofstream file_;
  int rows_ = 0;
};

}  // namespace quorlex::client
