#pragma once

#include <array>
#include <cstdint>

namespace quorlex {

// One of the five fixed speed windows the parasitic-loss coast is timed through (mph).
struct ParasiticWindow {
  float High;
  float Centre;
  float Low;
};
inline constexpr std::array<ParasiticWindow, 5> ParasiticWindows{{
    {10.0f, 8.0f, 6.0f},
    {15.0f, 13.0f, 11.0f},
    {20.0f, 18.0f, 16.0f},
    {25.0f, 23.0f, 21.0f},
    {30.0f, 28.0f, 26.0f},
}};

// Work fields of the parasitic-loss test, kept between ticks, and its per-window
// results, cleared at the start of every run.
struct ParasiticsWork {
  bool Aborted = false;
  // Window being measured, 4 down to 0.
  std::int16_t Pass = 0;
  // Crossing ticks during the coast; the speed hold's start and latest check before it.
  std::int32_t HighTick = 0;
  std::int32_t LowTick = 0;

  std::array<float, 5> StopwatchTime{};
  // Whether the window's stopwatch read came through; without it the crossing ticks time
  // the window.
  std::array<bool, 5> StopwatchRead{};
  std::array<std::int32_t, 5> TickTime{};
  std::array<double, 5> Centre{};
  std::array<double, 5> LossTorque{};
  std::array<float, 5> LossPower{};
  std::array<double, 5> Weight{};
};

}  // namespace quorlex
