// Accuracy of the parasitic-loss test and the coastdown check on the simulated machine
// (a program, not a timed test). For each machine of the table: the losses the test
// determines at 15 and 25 mph against the machine's true losses, then the coastdown's
// actual ÷ calculated time per window once those losses are in the controller, and the
// same coastdown with the controller's factory losses left in.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/process_context.h"
#include "platform/virtual/virtual_platform.h"
#include "core/update_cycle_state.h"
#include "server/cls_maha_interface.h"
#include "server/start_routine.h"
#include "core/enumerations.h"
#include "sim/virtual_device.h"
#include "support/msg_events.h"

namespace {

using namespace quorlex;

struct Machine {
  const char* name;
  double mass_kg;
  sim::LossCurve losses;
  double speed_noise_mph;
  int baud;
};

struct CoastResult {
  float ratio[2];
};

// One server process on the virtual platform with the simulator on its line.
class Rig {
 public:
  Rig(const Machine& m, const std::string& folder) : device_(platform_, Config(m)) {
    platform_.SetExecutablePath(folder + "/bin/quorlex-server");
    ctx_.msgEvents = std::make_unique<MsgEvents>(ctx_.platform);
    SetReadingsStartValues(ctx_, platform_.TickCount());
    RegisterProcedures(ctx_);
    dyne_ = std::make_unique<clsMahaInterface>(ctx_);
    dyne_->Init(true, 1, m.baud, "N");
    // A calibrated machine: the controller knows the rolls' inertia (BASEINERTIA, kg).
    device_.Machine().Variables()[6] = m.mass_kg;
  }
  ~Rig() { dyne_.reset(); }

  bool Connect() { return dyne_->Connect(); }
  bool Run(std::int32_t test) {
    if (dyne_->StartTest(test) != gQEDRAErrNoError) return false;
    platform_.RunUntil([&] { return dyne_->CurTest() == gQEDRATINoTest; }, 1800000);
    return dyne_->LastTestCompletionStatus() == gQEDRALTCSICompleted;
  }
  clsMahaInterface& Dyne() { return *dyne_; }
  sim::Controller& Sim() { return device_.Machine(); }

 private:
  static sim::SimConfig Config(const Machine& m) {
    sim::SimConfig c;
    c.roll_mass_kg = m.mass_kg;
    c.true_losses = m.losses;
    c.noise.speed_mph = m.speed_noise_mph;
    return c;
  }
  VirtualPlatform platform_;
  ProcessContext ctx_{platform_};
  sim::VirtualDevice device_;
  std::unique_ptr<clsMahaInterface> dyne_;
};

CoastResult Coastdown(Rig& rig) {
  CoastResult r{{0, 0}};
  if (!rig.Run(gQEDRATICoastDown)) return r;
  clsMahaInterface& d = rig.Dyne();
  r.ratio[0] = d.CDTestTopWindowActualTime() / d.CDTestTopWindowCalcTime();
  r.ratio[1] = d.CDTestBottomWindowActualTime() / d.CDTestBottomWindowCalcTime();
  return r;
}

}  // namespace

int main() {
  const std::string folder = std::filesystem::temp_directory_path() / "quorlex-accuracy-bench";
  std::filesystem::create_directories(folder + "/bin");
  // Inertias (kg at the roll surface, known to the controller), loss curves (hp at 50 mph: A, B, C and the part
  // that is no second-order term), speed noise (± mph) and baud rates.
  const Machine machines[] = {
      {"light, clean", 700, {2.0, 1.5, 1.5, 0.0}, 0.0, 9600},
      {"standard", 1000, {2.0, 1.5, 1.5, 0.3}, 0.02, 9600},
      {"standard, 19200", 1000, {2.0, 1.5, 1.5, 0.3}, 0.02, 19200},
      {"standard, 4800", 1000, {2.0, 1.5, 1.5, 0.3}, 0.02, 4800},
      {"heavy", 1350, {3.0, 2.0, 2.5, 0.5}, 0.02, 9600},
      // Beyond the 3000 lb the connection accepts: the server works with 2000 lb.
      {"too heavy", 1600, {3.0, 2.0, 2.5, 0.5}, 0.02, 9600},
      {"std, high loss", 1000, {3.0, 2.0, 2.5, 0.5}, 0.02, 9600},
      {"low loss", 1000, {0.8, 0.6, 0.8, 0.1}, 0.02, 9600},
      {"noisy", 1000, {2.0, 1.5, 1.5, 0.3}, 0.10, 9600},
      {"very noisy", 1000, {2.0, 1.5, 1.5, 0.3}, 0.25, 9600},
      {"strong bearing", 1000, {1.0, 1.5, 1.5, 1.5}, 0.02, 9600},
  };
  std::printf("%-16s %6s %5s %5s | %7s %7s %7s %6s | %7s %7s %7s %6s | %8s %8s | %8s %8s\n", "machine", "kg",
              "noise", "baud", "hp15", "true15", "err15", "%", "hp25", "true25", "err25", "%", "hi a/c", "lo a/c",
              "fac hi", "fac lo");
  for (const Machine& m : machines) {
    Rig rig(m, folder);
    if (!rig.Connect() || !rig.Run(gQEDRATIParasitics)) {
      std::printf("%-16s parasitic-loss test did not complete\n", m.name);
      continue;
    }
    clsMahaInterface& d = rig.Dyne();
    const double truth15 = m.losses.PowerHp(15.0);
    const double truth25 = m.losses.PowerHp(25.0);
    // The losses at 15 and 25 mph as the controller holds them once saved (variables
    // 98 and 99, hundredths of a kW).
    double found15 = 0, found25 = 0;
    d.SaveCalibrationToFLASH();
    rig.Sim().ReadVariable(98, found15);
    rig.Sim().ReadVariable(99, found25);
    found15 /= 74.57;
    found25 /= 74.57;
    const CoastResult saved = Coastdown(rig);

    Rig factory(m, folder);
    factory.Connect();
    const CoastResult left = Coastdown(factory);
    std::printf("%-16s %6.0f %5.2f %5d | %7.3f %7.3f %+7.3f %+6.2f | %7.3f %7.3f %+7.3f %+6.2f | %8.4f %8.4f | %8.4f %8.4f\n",
                m.name, m.mass_kg, m.speed_noise_mph, m.baud, found15, truth15, found15 - truth15,
                100.0 * (found15 - truth15) / truth15, found25, truth25, found25 - truth25,
                100.0 * (found25 - truth25) / truth25, saved.ratio[0], saved.ratio[1], left.ratio[0], left.ratio[1]);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
