#include "sim/console_commands.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "sim/variable_catalogue.h"

namespace quorlex::sim {

namespace {
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool Number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0';
}

bool OnOff(const std::string& word, bool& value) {
  if (word == "on" || word == "in" || word == "fit" || word == "hang" || word == "place" || word == "load") {
    value = true;
    return true;
  }
  if (word == "off" || word == "out" || word == "remove" || word == "unload") {
    value = false;
    return true;
  }
  return false;
}

FaultRule* Rule(FaultSwitches& f, const std::string& name) {
  const std::map<std::string, FaultRule*> rules = {
      {"lose", &f.lose_reply},          {"checksum", &f.damage_checksum}, {"nak", &f.nak_command},
      {"noise", &f.noise_before},       {"noise-inside", &f.noise_inside}, {"oversize", &f.oversize_reply},
      {"line-error", &f.line_error},
  };
  auto it = rules.find(name);
  return it == rules.end() ? nullptr : it->second;
}

bool TargetedKind(const std::string& name, TargetedFault::Kind& kind) {
  const std::map<std::string, TargetedFault::Kind> kinds = {
      {"nak", TargetedFault::Kind::Nak}, {"lose", TargetedFault::Kind::Lose}, {"checksum", TargetedFault::Kind::Checksum}};
  auto it = kinds.find(name);
  if (it == kinds.end()) return false;
  kind = it->second;
  return true;
}

// A command named by its character ("K") or by its code ("75").
bool CommandCharacter(const std::string& word, char& command) {
  double code = 0;
  if (word.size() == 1 && word[0] > ' ' && word[0] < 0x7F) {
    command = word[0];
    return true;
  }
  if (!Number(word, code) || code != static_cast<int>(code) || code <= ' ' || code >= 0x7F) return false;
  command = static_cast<char>(code);
  return true;
}

const char* TargetedKindName(TargetedFault::Kind kind) {
  switch (kind) {
    case TargetedFault::Kind::Nak: return "nak";
    case TargetedFault::Kind::Lose: return "lose";
    case TargetedFault::Kind::Checksum: return "checksum";
  }
  return "?";
}

const char* OffsetModeName(LoadCell::OffsetMode mode) {
  switch (mode) {
    case LoadCell::OffsetMode::Off: return "off";
    case LoadCell::OffsetMode::On: return "on";
    case LoadCell::OffsetMode::Normal: return "normal";
  }
  return "?";
}

const char* ModeName(Regulators::Mode mode) {
  switch (mode) {
    case Regulators::Mode::Off: return "off";
    case Regulators::Mode::Speed: return "speed";
    case Regulators::Mode::Torque: return "torque";
    case Regulators::Mode::Drive: return "drive";
    case Regulators::Mode::Asm: return "asm";
    case Regulators::Mode::VariableLoad: return "variable load";
  }
  return "?";
}
}  // namespace

std::string ConsoleCommands::Help() {
  return "Commands (one per line):\n"
         "  status                         true state of the machine\n"
         "  device fit|remove              calibration device on the load cell\n"
         "  weights hang|remove            calibration weights on the device\n"
         "  tray left|right place|remove   weight tray on a scale\n"
         "  trayweights left|right load|unload  the five weights on that tray\n"
         "  clumsy leave-weight on|off     taking weights off the cell or a tray leaves one behind\n"
         "  clumsy bump SECONDS            lean on the calibration device and the trays meanwhile\n"
         "  axle LEFT_LB RIGHT_LB          a vehicle's axle on the scales (0 0 drives off)\n"
         "  drive MPH | drive off          a vehicle on the rolls holding a speed\n"
         "  brakes on|off                  the vehicle's brakes hold the rolls still\n"
         "  motor on|off                   the drive motor switch on the control cabinet\n"
         "  restraints in|out              the restraint position reported in status bit 11\n"
         "  speed MPH                      put the rolls at a speed at once\n"
         "  losses A B C                   true parasitic losses, hp at v/50, (v/50)^2, (v/50)^3\n"
         "  set NUM VALUE | get NUM        a controller variable in device units\n"
         "  latency MS                     reply latency\n"
         "  noise speed|force|accel|weight|temp AMPLITUDE\n"
         "  fault KIND next N | rate P | off\n"
         "      KIND: lose, checksum, nak, noise, noise-inside, oversize,\n"
         "            line-error (only on the in-process virtual line)\n"
         "  fault nak|lose|checksum next N cmd K\n"
         "                                 only the next N frames of command K (its character\n"
         "                                 or code: K or 75); checksum also damages an ACK\n"
         "  fault nak|lose|checksum next N var V\n"
         "                                 only the next N reads and writes of variable V\n"
         "  fault silent on|off            the controller answers nothing, as if switched off\n"
         "                                 (the machine keeps its state), and comes back\n"
         "  fault bit 6|7|8|12|13 on|off   device fault status bits\n"
         "  fault nostart on|off           a drive motor that will not start\n"
         "  help | quit\n";
}

std::string ConsoleCommands::Status() const {
  const Controller& c = controller_;
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  std::string bits;
  for (bool b : c.StatusBits()) bits += b ? '1' : '0';
  out << "speed " << c.MeasuredSpeedMph() << " mph (true " << c.TrueSpeedMph() << "), force "
      << c.ForceReadingLbf() << " lbf, distance " << c.DistanceMiles() << " miles\n"
      << "status " << bits << ", motor " << (c.Motor().On() ? "on" : "off") << ", regulator "
      << ModeName(c.Regulator().CurrentMode()) << ", lifts "
      << (c.LiftState().Up() ? "up" : c.LiftState().Down() ? "down" : "moving") << "\n"
      << "stopwatch1 " << c.Stopwatch1().Seconds(c.SecondsNow()) << " s, stopwatch2 "
      << c.Stopwatch2().Seconds(c.SecondsNow()) << " s, latency " << link_.LatencyMicros() / 1000.0 << " ms\n"
      << "belt compensation " << (c.BeltCompensation() ? "on" : "off") << ", augmented braking "
      << (c.AugmentedBraking() ? "on" : "off") << ", 12 V " << (c.TwelveVolt() ? "on" : "off") << ", IGBT test "
      << (c.IgbtTest() ? "on" : "off") << ", offset adjustment " << OffsetModeName(c.Cell().Mode())
      << ", host code " << c.HostCode() << "\n"
      << "vehicle target " << controller_.Car().TargetMph() << " mph, brakes "
      << (controller_.Car().BrakesHeld() ? "held" : "off") << "; operator: " << controller_.Operator().Describe() << "\n";
  // The faults switched on, before the link line that ends the status.
  const FaultSwitches& f = c.Faults();
  if (f.silent) out << "controller silent\n";
  for (const TargetedFault& t : f.targeted) {
    out << "fault " << TargetedKindName(t.kind) << " next " << t.next;
    if (t.variable >= 0) {
      out << " var " << t.variable << "\n";
    } else {
      out << " cmd " << t.command << "\n";
    }
  }
  out << "link: " << link_.Count().commands << " frames, " << link_.Count().naks_sent << " NAKs sent, "
      << link_.Count().resends << " resends, " << link_.Count().ignored_handshakes << " stray handshakes, "
      << link_.Count().unacknowledged << " replies unacknowledged, "
      << link_.DroppedBytes() << " bytes dropped\n";
  return out.str();
}

std::string ConsoleCommands::Execute(const std::string& line, bool& quit) {
  const std::vector<std::string> w = Words(line);
  if (w.empty()) return "";
  const std::string& cmd = w[0];
  const auto bad = [&line] { return "error: cannot read \"" + line + "\" (try help)\n"; };
  bool flag = false;
  double x = 0, y = 0, z = 0;
  OperatorModel& op = controller_.Operator();
  FaultSwitches& faults = controller_.Faults();

  if (cmd == "quit" || cmd == "exit") {
    quit = true;
    return "bye\n";
  }
  if (cmd == "help") return Help();
  if (cmd == "status") return Status();
  if (cmd == "device" && w.size() == 2 && OnOff(w[1], flag)) {
    op.FitCalibrationDevice(flag);
    return "ok\n";
  }
  if (cmd == "weights" && w.size() == 2 && OnOff(w[1], flag)) {
    op.HangCalibrationWeights(flag);
    return "ok\n";
  }
  if ((cmd == "tray" || cmd == "trayweights") && w.size() == 3 && (w[1] == "left" || w[1] == "right") &&
      OnOff(w[2], flag)) {
    const auto side = w[1] == "left" ? OperatorModel::Side::Left : OperatorModel::Side::Right;
    if (cmd == "tray") {
      op.PlaceTray(side, flag);
    } else {
      op.LoadTray(side, flag);
    }
    return "ok\n";
  }
  if (cmd == "clumsy" && w.size() == 3 && w[1] == "leave-weight" && OnOff(w[2], flag)) {
    op.SetLeavesWeight(flag);
    return "ok\n";
  }
  if (cmd == "clumsy" && w.size() == 3 && w[1] == "bump" && Number(w[2], x) && x > 0) {
    op.Bump(x);
    return "ok\n";
  }
  if (cmd == "axle" && w.size() == 3 && Number(w[1], x) && Number(w[2], y)) {
    op.SetAxleLoad(x, y);
    return "ok\n";
  }
  if (cmd == "drive" && w.size() == 2) {
    if (w[1] == "off") {
      controller_.Car().Drive(0);
      return "ok\n";
    }
    if (Number(w[1], x)) {
      controller_.Car().Drive(x);
      return "ok\n";
    }
  }
  if (cmd == "brakes" && w.size() == 2 && OnOff(w[1], flag)) {
    controller_.Car().HoldBrakes(flag);
    return "ok\n";
  }
  if (cmd == "motor" && w.size() == 2 && OnOff(w[1], flag)) {
    // The cabinet switch does what the host's "Motor On" / "Motor Off" do.
    HostRequest request;
    request.command = flag ? 'J' : 'K';
    controller_.Execute(request);
    return "ok\n";
  }
  if (cmd == "restraints" && w.size() == 2 && OnOff(w[1], flag)) {
    controller_.SetRestraintsIn(flag);
    return "ok\n";
  }
  if (cmd == "speed" && w.size() == 2 && Number(w[1], x) && x >= 0) {
    controller_.SetRollSpeedMph(x);
    return "ok\n";
  }
  if (cmd == "losses" && w.size() == 4 && Number(w[1], x) && Number(w[2], y) && Number(w[3], z)) {
    controller_.TrueLosses() = {x, y, z};
    return "ok\n";
  }
  if ((cmd == "set" || cmd == "get") && w.size() >= 2 && Number(w[1], x)) {
    const int number = static_cast<int>(x);
    if (!FindVariable(number) || number != x) return "error: no variable " + w[1] + "\n";
    if (cmd == "set" && w.size() == 3 && Number(w[2], y)) {
      controller_.Variables()[number] = y;
      return "ok\n";
    }
    if (cmd == "get" && w.size() == 2) {
      double value = 0;
      controller_.ReadVariable(number, value);
      std::ostringstream out;
      out << FindVariable(number)->name << " = " << value << "\n";
      return out.str();
    }
  }
  if (cmd == "latency" && w.size() == 2 && Number(w[1], x) && x >= 0) {
    link_.SetLatencyMicros(static_cast<std::int64_t>(x * 1000));
    return "ok\n";
  }
  if (cmd == "noise" && w.size() == 3 && Number(w[2], x) && x >= 0) {
    NoiseAmplitudes& n = controller_.Noise();
    const std::map<std::string, double*> targets = {{"speed", &n.speed_mph},   {"force", &n.force_lbf},
                                                    {"accel", &n.accel_ms2},   {"weight", &n.weight_lb},
                                                    {"temp", &n.temperature_f}};
    auto it = targets.find(w[1]);
    if (it != targets.end()) {
      *it->second = x;
      return "ok\n";
    }
  }
  if (cmd == "fault" && w.size() >= 3) {
    if (w[1] == "bit" && w.size() == 4 && Number(w[2], x) && OnOff(w[3], flag)) {
      const int bit = static_cast<int>(x);
      if (bit == x && bit >= 0 && bit < 16 && (kFaultBitMask & (1u << bit))) {
        faults.fault_bits = flag ? faults.fault_bits | (1u << bit) : faults.fault_bits & ~(1u << bit);
        return "ok\n";
      }
      return "error: fault bits are 6, 7, 8, 12 and 13\n";
    }
    if (w[1] == "nostart" && w.size() == 3 && OnOff(w[2], flag)) {
      faults.motor_will_not_start = flag;
      return "ok\n";
    }
    if (w[1] == "silent" && w.size() == 3 && OnOff(w[2], flag)) {
      faults.silent = flag;
      return "ok\n";
    }
    TargetedFault targeted;
    if (w.size() == 6 && TargetedKind(w[1], targeted.kind) && w[2] == "next" && Number(w[3], x) && x >= 1 &&
        x == static_cast<int>(x)) {
      targeted.next = static_cast<int>(x);
      if (w[4] == "cmd" && CommandCharacter(w[5], targeted.command)) {
        faults.targeted.push_back(targeted);
        return "ok\n";
      }
      if (w[4] == "var" && Number(w[5], y) && y == static_cast<int>(y) && FindVariable(static_cast<int>(y))) {
        targeted.variable = static_cast<int>(y);
        faults.targeted.push_back(targeted);
        return "ok\n";
      }
    }
    if (FaultRule* rule = Rule(faults, w[1])) {
      if (w.size() == 3 && w[2] == "off") {
        *rule = {};
        if (TargetedKind(w[1], targeted.kind)) faults.ClearTargeted(targeted.kind);
        return "ok\n";
      }
      if (w.size() == 4 && w[2] == "next" && Number(w[3], x) && x >= 0) {
        rule->next = static_cast<int>(x);
        return "ok\n";
      }
      if (w.size() == 4 && w[2] == "rate" && Number(w[3], x) && x >= 0 && x <= 1) {
        rule->rate = x;
        return "ok\n";
      }
    }
  }
  return bad();
}

}  // namespace quorlex::sim
