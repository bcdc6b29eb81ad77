#pragma once

#include <termios.h>

#include <QVariantMap>

#include <string>
#include <vector>

namespace quorlex::client {

// The calibration wizard drawn for a terminal from the properties of Quorlex.Wizard:
// the caption, the six stages with their lamps, the nine instruction lines, the live
// values with the nominal value, and the keys. With colour the lamps and value
// displays show their colours; without, their colours are named in brackets.
std::vector<std::string> WizardLines(const QVariantMap& wizard, bool colour);

// A colour of the wizard ("#RRGGBB", "" the default background) by name: "red",
// "green", "blue", "navy", "" for the default, else the text itself.
std::string ColourName(const std::string& colour);

// The operator's keys as the terminal gives them, one at a time and without echo
// (non-canonical mode), for as long as this object lives; the terminal's settings
// come back on every way out, Ctrl-C included (it stays a signal, which the caller
// holds). Does nothing when fd is not a terminal.
class RawKeys {
 public:
  explicit RawKeys(int fd);
  ~RawKeys();
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;

  bool Active() const { return active_; }
  // The terminal's own settings back while the program is stopped (Ctrl-Z)...
  void Suspend();
  // ...and one key at a time again once it goes on.
  void Resume();

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
  termios raw_{};
};

}  // namespace quorlex::client
