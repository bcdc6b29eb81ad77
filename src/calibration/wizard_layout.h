#pragma once

#include <string>
#include <vector>

#include "core/wizard_screen.h"

namespace quorlex {

// Which part of the wizard's state a control shows, if any.
enum class WizardBinding { None, Stage, Lamp, Line, Value, NominalValue, Continue, Abort, Help };

// One control of a wizard window as designed: position in twips, font, colours.
struct WizardControl {
  std::string name;
  bool button = false;
  // Fixed caption; controls bound to the state take theirs from it.
  std::string caption;
  int left = 0, top = 0, width = 0, height = 0;  // twips
  double pointSize = 13.5;
  bool bold = false;
  // "#RRGGBB", or "" for the button face; the foreground "" is the default text colour.
  std::string background;
  std::string foreground;
  bool border = false;
  bool centred = false;
  WizardBinding binding = WizardBinding::None;
  int index = 0;  // 0-based within its binding
};

struct WizardLayout {
  int clientWidth = 9180, clientHeight = 6405;  // twips
  std::vector<WizardControl> controls;
  // Names of the controls that take the focus, in tab order.
  std::vector<std::string> tabOrder;
};

const WizardLayout& WizardLayoutOf(WizardForm form);

inline constexpr int kTwipsPerPixel = 15;
// Design positions are whole pixels but for a few that round to the nearest.
inline int TwipsToPixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

}  // namespace quorlex
