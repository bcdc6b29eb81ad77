#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorlex {

// Moving average over the last `Depth` samples. The running sum is kept incrementally
// (the outgoing sample subtracted, the new one added), so reading the mean costs one
// division however deep the average is.
class clsAverage {
 public:
  clsAverage() { Reset(); }

  std::int16_t Depth() const { return depth; }

  // Empties the average and sets the depth: the integer nearest to the numeric value of
  // the given text (halves to even; RuntimeError 6 "Overflow" beyond 16 bits), 5 when
  // none is given or it is below 1. A number counts by its shortest general text, as
  // the classic runtime read a numeric argument as text.
  void Reset();
  void Reset(double Depth);
  void Reset(const std::string& Depth);

  // Adds a sample. A sample that is not a finite number, or one that would take the sum
  // out of the finite range, raises RuntimeError 6 "Overflow" and changes nothing.
  void Value(double x);
  // The mean of the samples held; 0 before any sample.
  double Value();

 private:
  void Empty(std::int16_t Depth);

  std::int16_t depth = 5;
  std::vector<double> samples;  // ring positions 1 .. depth at [0 .. depth − 1]
  std::int16_t count = 0;
  std::int16_t next = 1;
  double sum = 0.0;
  double average = 0.0;
  bool averageValid = true;
};

}  // namespace quorlex
