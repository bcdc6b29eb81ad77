/*
 * Keeps a record of host calls timed on the platform's virtual clock, so that duration and result
 * can be judged after the run. The wait helpers advance that same clock until the shared context
 * shows the end.
 */
#include "faults/bench.h"

#include <filesystem>

namespace quorlex::faults {

Bench::Bench(sim::SimConfig config) : CalibrationSimTest(config) {
  // The settings file sits beside the program, where the results are saved.
  std::filesystem::create_directories(folder / "app/bin");
  platform.SetExecutablePath(folder / "app/bin/quorlex-server");
}

std::string Bench::Log() const { return TestFolder::Read(LogPath()); }

// The watchdog fires only if virtual time reaches kHangMs before `call` returns. The record is
// added after the return, so a hanging call is known by `inCall`, not by `calls`.
std::int32_t Bench::Call(const std::string& member, const std::function<std::int32_t()>& call) {
  HostCall c{member, platform.NowMicros() / 1000, 0, 0, true};
  inCall = member;
  const std::uint64_t watchdog = platform.ScheduleAt(platform.NowMicros() + std::int64_t{kHangMs} * 1000, [this, member] {
    if (onHang) onHang(member);
  });
  c.result = call();
  platform.Cancel(watchdog);
  inCall.clear();
  c.endMs = platform.NowMicros() / 1000;
  calls.push_back(c);
  return static_cast<std::int32_t>(c.result);
}

// True is recorded as 0 and false as 1, matching the result codes.
bool Bench::CallBool(const std::string& member, const std::function<bool()>& call) {
  return Call(member, [&] { return call() ? 0 : 1; }) == 0;
}

bool Bench::WaitUntilTestEnded(int maxMs) {
  return platform.RunUntil([this] { return ctx.testControl.CurTest == gQEDRATINoTest; }, maxMs);
}

bool Bench::WaitUntilCalibrationClosed(int maxMs) {
  return platform.RunUntil([this] { return ctx.calibration.ActiveCalibration == 0; }, maxMs);
}

}  // namespace quorlex::faults
