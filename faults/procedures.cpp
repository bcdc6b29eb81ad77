#include "faults/procedures.h"

namespace quorlex::faults {

namespace {

constexpr int kRegulatedRunMs = 20'000;
constexpr int kWarmupSeconds = 60;

// A machine whose stored loss coefficients are its true losses, as on a calibrated
// lane, so that the regulated modes load the vehicle as asked.
sim::SimConfig CalibratedMachine() {
  sim::SimConfig config;
  config.true_losses = sim::LossCurve::FromRaw(134, 127, 97);
  return config;
}

void Connect(Bench& b) { b.CallBool("Connect", [&] { return b.dyne.Connect(); }); }

void StartAndWait(Bench& b, std::int32_t test) {
  b.Call("StartTest", [&] { return b.dyne.StartTest(test); });
  b.WaitUntilTestEnded(b.waitLimitMs);
}

// A regulated test runs until the host stops it.
void RunRegulated(Bench& b, std::int32_t test) {
  b.Call("StartTest", [&] { return b.dyne.StartTest(test); });
  b.Wait(kRegulatedRunMs);
  b.Call("StopTest", [&] { return b.dyne.StopTest(); });
  b.WaitUntilTestEnded(b.waitLimitMs);
}

void Calibrate(Bench& b, QEDRAAnalogInputIndeces input) {
  b.Call("SpanAnalogInput", [&] { return b.dyne.SpanAnalogInput(input); });
  b.op.Start();
  b.WaitUntilCalibrationClosed(b.waitLimitMs);
  b.op.Stop();
}

Procedure Test(const std::string& name, std::int32_t index, std::function<void(Bench&)> setup,
               std::function<void(Bench&)> run, sim::SimConfig config = {}) {
  Procedure p;
  p.name = p.row = name;
  p.kind = Procedure::Kind::Test;
  p.testIndex = index;
  p.config = config;
  p.setup = [setup](Bench& b) {
    Connect(b);
    if (setup) setup(b);
  };
  p.run = run ? run : [index](Bench& b) { StartAndWait(b, index); };
  return p;
}

}  // namespace

std::vector<Procedure> BaseProcedures() {
  std::vector<Procedure> all;
  all.push_back(Test("warm-up", gQEDRATIWarmup, [](Bench& b) {
    b.dyne.SetConstantLoadTestParameters(150.0f, 0.0f);
    b.dyne.SetWarmupTestParameters(kWarmupSeconds);
  }, nullptr));
  all.push_back(Test("parasitics", gQEDRATIParasitics, nullptr, nullptr));
  all.push_back(Test("coastdown", gQEDRATICoastDown, nullptr, nullptr));
  all.push_back(Test(
      "constant speed", gQEDRATIConstantTarget,
      [](Bench& b) {
        b.dyne.SetConstantSpeedTestParameters(30.0f, 0.0f);
        b.dyne.SetConstantTargetTestingMode(gQEDRACTTMISpeed);
        b.Machine().Car().Drive(50);
      },
      [](Bench& b) { RunRegulated(b, gQEDRATIConstantTarget); }, CalibratedMachine()));
  all.push_back(Test(
      "ASM", gQEDRATIASM,
      [](Bench& b) {
        b.dyne.SetASMTestParameters(gQEDRAASMTMI5015, 10.0f, 2.0f, 12.0f, 3.0f);
        b.Machine().Car().Drive(15.45);
      },
      [](Bench& b) { RunRegulated(b, gQEDRATIASM); }, CalibratedMachine()));
  all.push_back(Test(
      "vehicle simulation", gQEDRATIVehSim,
      [](Bench& b) {
        b.dyne.SetVehSimTestParameters(false, false, 0.0f, 0.0f, 3500.0f, 10.0f, 0.35f, 0.1f, 0.55f, 0.0f, 0.0f, 0.0f,
                                       0.0f);
        b.Machine().Car().Drive(40);
      },
      [](Bench& b) { RunRegulated(b, gQEDRATIVehSim); }, CalibratedMachine()));

  for (const auto& [name, input] : {std::pair{"load-cell calibration", gQEDRAAIIPAU1Torque},
                                    {"weight-scale calibration", gQEDRAAIILeftScale}}) {
    Procedure p;
    p.name = p.row = name;
    p.kind = Procedure::Kind::Calibration;
    p.setup = Connect;
    p.run = [input](Bench& b) { Calibrate(b, input); };
    all.push_back(p);
  }

  Procedure lifts;
  lifts.name = lifts.row = "lifts";
  lifts.setup = Connect;
  lifts.run = [](Bench& b) {
    b.Call("RaiseLifts", [&] { return b.dyne.RaiseLifts(true, false); });
    b.Wait(8000);
    b.Call("LowerLifts", [&] { return b.dyne.LowerLifts(true, false); });
    b.Wait(8000);
  };
  all.push_back(lifts);

  Procedure setup;
  setup.name = setup.row = "setup members";
  setup.setup = [](Bench&) {};
  setup.run = [](Bench& b) {
    Connect(b);
    b.Call("GetSystemParameter", [&] { return b.dyne.GetSystemParameter(gQEDRASPIRollDiameter); });
    b.Call("GetSystemParameter", [&] { return b.dyne.GetSystemParameter(gQEDRASPITWDEquivalentWeight); });
    b.Call("SetSystemParameter", [&] { return b.dyne.SetSystemParameter(gQEDRASPITWDEquivalentWeight, 3000.0f); });
    b.Call("ResetTestDistance", [&] { return b.dyne.ResetTestDistance(); });
    b.Call("SetConstantLoadTestParameters", [&] { return b.dyne.SetConstantLoadTestParameters(150.0f, 0.0f); });
    b.Call("SetConstantSpeedTestParameters", [&] { return b.dyne.SetConstantSpeedTestParameters(30.0f, 0.0f); });
    b.Call("SetConstantPowerTestParameters", [&] { return b.dyne.SetConstantPowerTestParameters(10.0f, 0.0f); });
    b.Wait(2000);
  };
  all.push_back(setup);

  Procedure save;
  save.name = save.row = "SaveCalibrationToFLASH";
  save.setup = Connect;
  save.run = [](Bench& b) {
    b.Call("SaveCalibrationToFLASH", [&] { return b.dyne.SaveCalibrationToFLASH(); });
    b.Wait(2000);
  };
  all.push_back(save);
  return all;
}

Procedure StoppedInStage(const Procedure& test, int stage) {
  Procedure p = test;
  p.name = test.name + ": StopTest in stage " + std::to_string(stage);
  p.row = test.name + ": StopTest";
  p.faultedFrom = "StopTest";
  p.run = [stage, index = test.testIndex](Bench& b) {
    // The test's own run, stopped by the host once the stage shows.
    b.Call("StartTest", [&] { return b.dyne.StartTest(index); });
    b.WaitUntil([&] { return b.ctx.testControl.TestStage == stage || b.ctx.testControl.CurTest == 0; }, b.waitLimitMs);
    b.Wait(300);
    b.Call("StopTest", [&] { return b.dyne.StopTest(); });
    b.WaitUntilTestEnded(b.waitLimitMs);
  };
  return p;
}

}  // namespace quorlex::faults
