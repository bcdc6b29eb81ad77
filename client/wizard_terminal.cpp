#include "client/wizard_terminal.h"

#include <unistd.h>

#include <QStringList>

#include <cstdio>

namespace quorlex::client {
namespace {

constexpr const char* kReset = "\x1b[0m";

// A 24-bit background of the colour, with a text that reads on it.
std::string Background(const std::string& colour) {
  unsigned r = 0, g = 0, b = 0;
  if (colour.size() != 7 || std::sscanf(colour.c_str(), "#%02x%02x%02x", &r, &g, &b) != 3) return {};
  const bool light = r * 299 + g * 587 + b * 114 > 128000;
  return "\x1b[48;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m" +
         (light ? "\x1b[30m" : "\x1b[97m");
}

// A lamp or value display: coloured, or its colour named.
std::string Shown(const std::string& text, const std::string& colour, bool useColour) {
  if (useColour) {
    const std::string bg = Background(colour);
    return bg.empty() ? " " + text + " " : bg + " " + text + " " + kReset;
  }
  const std::string name = ColourName(colour);
  return name.empty() ? " " + text + " " : " " + text + " [" + name + "]";
}

std::string Text(const QVariant& v) { return v.toString().toStdString(); }

}  // namespace

std::string ColourName(const std::string& colour) {
  if (colour == "#FF0000") return "red";
  if (colour == "#00FF00") return "green";
  if (colour == "#0000FF") return "blue";
  if (colour == "#000080") return "navy";
  return colour;
}

std::vector<std::string> WizardLines(const QVariantMap& wizard, bool colour) {
  std::vector<std::string> out;
  out.push_back(colour ? "\x1b[1m" + Text(wizard.value("Caption")) + kReset : Text(wizard.value("Caption")));
  out.emplace_back();
  const QStringList stages = wizard.value("Stages").toStringList();
  const QStringList lamps = wizard.value("Lamps").toStringList();
  for (int i = 0; i < stages.size(); ++i) {
    // The lamp is a small square before its stage.
    const std::string lamp = lamps.value(i).toStdString();
    std::string row = "  " + std::to_string(i + 1) + " ";
    if (colour) {
      const std::string bg = Background(lamp);
      row += (bg.empty() ? "[  ]" : bg + "    " + kReset) + " " + stages[i].toStdString();
    } else {
      const std::string name = ColourName(lamp);
      row += "[" + name + std::string(name.size() < 5 ? 5 - name.size() : 0, ' ') + "] " + stages[i].toStdString();
    }
    out.push_back(row);
  }
  out.emplace_back();
  for (const QString& line : wizard.value("Lines").toStringList()) out.push_back("    " + line.toStdString());
  out.emplace_back();
  const QStringList values = wizard.value("Values").toStringList();
  const QStringList valueColours = wizard.value("ValueColours").toStringList();
  const std::vector<std::string> labels =
      values.size() == 2 ? std::vector<std::string>{"Left", "Right"} : std::vector<std::string>{"Reading"};
  std::string row = " ";
  for (int i = 0; i < values.size(); ++i) {
    row += " " + labels.at(static_cast<std::size_t>(i) % labels.size()) + ":" +
           Shown(values[i].toStdString(), valueColours.value(i).toStdString(), colour);
  }
  row += "  Nominal: " + Text(wizard.value("NominalValue"));
  out.push_back(row);
  std::string keys = "  ";
  if (wizard.value("ContinueVisible").toBool()) keys += "[Enter] Continue  ";
  if (wizard.value("AbortVisible").toBool()) keys += "[a] Abort  ";
  keys += "[h] Help";
  out.push_back(keys);
  return out;
}

RawKeys::RawKeys(int fd) : fd_(fd) {
  if (isatty(fd_) == 0 || tcgetattr(fd_, &saved_) != 0) return;
  raw_ = saved_;
  // One key at a time, not echoed; Ctrl-C and Ctrl-Z stay signals.
  raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  active_ = tcsetattr(fd_, TCSANOW, &raw_) == 0;
}

RawKeys::~RawKeys() { Suspend(); }

void RawKeys::Suspend() {
  if (active_) tcsetattr(fd_, TCSANOW, &saved_);
}

void RawKeys::Resume() {
  if (active_) tcsetattr(fd_, TCSANOW, &raw_);
}

}  // namespace quorlex::client
