/*
 * Describes the two wizard windows as tables of controls: places in twips, captions, fonts,
 * colours and the part of the wizard's state each one shows. Small builders make one kind of
 * control each, AddCommon appends what both windows share, and the two layout functions put their
 * own readouts in front of it. WizardWindow creates its widgets from the table and walks it again
 * on each Render, finding the widgets by name, so a name must be unique within a layout.
 */
#include "calibration/wizard_layout.h"

#include <array>

namespace quorlex {
namespace {

constexpr const char* kWhite = "#FFFFFF";

// Caption and value share one top. The initialisers are positional, so the order counts: 210,
// 3405, 3630, 5040 sets the caption from 210 to 3615 and the value at 3630, 5040 down.
struct NominalRow {
  const char* caption;
  int left, width, valueLeft, top;
};

// The lamp has its own top because it is not level with its text in every row: stage 2 of the load
// cell window has text at 1740 and lamp at 1710, two pixels higher.
struct StageRow {
  int textTop, textWidth, textHeight;
  int lampTop, lampWidth;
};

WizardControl Button(const char* name, const char* caption, int left, WizardBinding binding) {
  WizardControl c;
  c.name = name;
  c.button = true;
  c.caption = caption;
  c.left = left;
  c.top = 5730;
  c.width = 2779;
  c.height = 525;
  c.binding = binding;
  return c;
}

// Font and binding keep the WizardControl defaults, 13.5 points, not bold and bound to nothing,
// until the caller changes them.
WizardControl Label(std::string name, int left, int top, int width, int height) {
  WizardControl c;
  c.name = std::move(name);
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  return c;
}

WizardControl ValueDisplay(const char* name, int left, int top, int width, int index) {
  WizardControl c = Label(name, left, top, width, 615);
  c.pointSize = 24;
  c.bold = true;
  c.background = kWizardNavy;
  c.foreground = kWhite;
  c.border = true;
  c.centred = true;
  c.binding = WizardBinding::Value;
  c.index = index;
  return c;
}

WizardControl Heading(const char* name, const char* caption, int left, int top, int width, int height) {
  WizardControl c = Label(name, left, top, width, height);
  c.caption = caption;
  c.pointSize = 9.75;
  c.bold = true;
  c.centred = true;
  return c;
}

// The buttons, the instruction panel, the stages and the nominal value, which both
// windows have; the stage rows and the nominal value's place differ.
void AddCommon(WizardLayout& layout, const std::array<StageRow, 6>& stages, const NominalRow& nominal) {
  std::vector<WizardControl>& c = layout.controls;
  c.push_back(Button("cmdAbort", "&Abort", 180, WizardBinding::Abort));
  c.push_back(Button("cmdContinue", "&Continue", 3210, WizardBinding::Continue));
  c.push_back(Button("cmdHelp", "&Help", 6240, WizardBinding::Help));

  WizardControl frame = Label("lblInstFrame", 5130, 150, 3765, 5115);
  frame.background = kWizardBlue;
  frame.border = true;
  c.push_back(frame);
  static constexpr std::array<int, 9> kLineTops{510, 990, 1470, 1950, 2430, 2910, 3390, 3900, 4380};
  for (int i = 0; i < 9; ++i) {
    WizardControl line = Label("lblInstLine" + std::to_string(i + 1), 5280, kLineTops[i], 3495, 465);
    line.background = kWizardBlue;
    line.foreground = kWhite;
    line.binding = WizardBinding::Line;
    // Names count from 1 and indices from 0: lblInstLine1 shows Lines[0].
    line.index = i;
    c.push_back(line);
  }
  for (int i = 0; i < 6; ++i) {
    const StageRow& row = stages[i];
    WizardControl text = Label("lblST" + std::to_string(i + 1), 840, row.textTop, row.textWidth, row.textHeight);
    text.binding = WizardBinding::Stage;
    text.index = i;
    c.push_back(text);
    WizardControl lamp = Label("lblSL" + std::to_string(i + 1), 150, row.lampTop, row.lampWidth, 420);
    lamp.border = true;
    lamp.binding = WizardBinding::Lamp;
    lamp.index = i;
    c.push_back(lamp);
  }
  WizardControl nv = Label("lblNV", nominal.left, nominal.top, nominal.width, 225);
  nv.caption = nominal.caption;
  nv.pointSize = 8.25;
  nv.bold = true;
  c.push_back(nv);
  WizardControl nvVal = Label("lblNVVal", nominal.valueLeft, nominal.top, 1095, 225);
  nvVal.pointSize = 8.25;
  nvVal.bold = true;
  nvVal.binding = WizardBinding::NominalValue;
  c.push_back(nvVal);
  // Each name must belong to a control above: WizardWindow looks them up with at(), which throws
  // on an unknown one.
  layout.tabOrder = {"cmdHelp", "cmdAbort", "cmdContinue"};
}

WizardLayout LoadCellLayout() {
  WizardLayout layout;
  layout.controls.push_back(ValueDisplay("lblLoadVal", 120, 150, 4665, 0));
  AddCommon(layout,
            {{{1110, 3915, 420, 1110, 480},
              {1740, 3915, 405, 1710, 465},
              {2370, 3915, 405, 2340, 465},
              {2970, 3915, 405, 2970, 495},
              {3630, 3915, 375, 3600, 495},
              {4200, 3915, 375, 4200, 495}}},
            {"Rough/Exact calibration nominal value:", 210, 3405, 3630, 5040});
  return layout;
}

WizardLayout WeightScaleLayout() {
  WizardLayout layout;
  layout.controls.push_back(Heading("lbl01", "Scale Weight (lbs)", 150, 90, 4575, 255));
  layout.controls.push_back(Heading("lbl02", "Left", 150, 390, 2235, 285));
  layout.controls.push_back(Heading("lbl03", "Right", 2490, 390, 2235, 285));
  // Index 0 is the left reading and 1 the right, as in SetValue.
  layout.controls.push_back(ValueDisplay("lblLeftWSVal", 150, 720, 2235, 0));
  layout.controls.push_back(ValueDisplay("lblRightWSVal", 2490, 720, 2235, 1));
  AddCommon(layout,
            {{{1500, 3915, 420, 1500, 480},
              {2130, 3915, 405, 2100, 465},
              {2760, 3915, 405, 2730, 465},
              {3360, 4035, 405, 3360, 495},
              {4020, 3915, 375, 3990, 495},
              {4590, 3915, 375, 4590, 495}}},
            {"Calibration nominal value:", 720, 2265, 3030, 5160});
  return layout;
}

}  // namespace

// The first call builds both layouts, whichever form it asks for. They live until the program
// ends, so callers may keep the reference. Any form but frmLCCal gets the weight scale layout.
const WizardLayout& WizardLayoutOf(WizardForm form) {
  static const WizardLayout loadCell = LoadCellLayout();
  static const WizardLayout weightScale = WeightScaleLayout();
  return form == WizardForm::frmLCCal ? loadCell : weightScale;
}

}  // namespace quorlex
