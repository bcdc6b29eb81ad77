/*
 * Checks the instruction screens, the wizard's state and the button handlers without a window, by
 * reading Screen() after each call. The clearing screens run from one table of expected lines,
 * while the cautions have a test of their own because their result depends on the screen before
 * them. The remaining tests cover loading and unloading, how often listeners are called, and when
 * a button may set its flag.
 */
#include "calibration/wizard_screens.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/calibration_state.h"
#include "calibration/wizard_buttons.h"
#include "core/process_context.h"
#include "platform/virtual/virtual_platform.h"

namespace quorlex {
namespace {

using Lines = std::map<int, std::string>;  // line number -> caption; others empty

// The nine lines a screen leaves, with those not named empty.
std::array<std::string, 9> Expected(const Lines& lines) {
  std::array<std::string, 9> all;
  for (const auto& [n, text] : lines) all[n - 1] = text;
  return all;
}

const Lines kPrompt = {{8, "Select 'Continue' when"}, {9, " ready."}};

Lines With(Lines lines, bool prompt) {
  if (prompt) lines.insert(kPrompt.begin(), kPrompt.end());
  return lines;
}

// One row of the table: how to call the screen, the lines it should leave without the prompt, and
// how the prompt is decided.
struct ScreenCase {
  const char* name;
  // Takes the bool for every screen; those without a Show parameter are wrapped in a lambda that
  // drops it.
  std::function<void(CalibrationWizard&, bool)> show;
  Lines lines;
  bool takesShow;  // false: the prompt is fixed by the screen
  // Read only when takesShow is false: whether the screen ends with the prompt.
  bool fixedPrompt;
};

// Must stand before kScreens, which copies it: objects in one source file are initialised in the
// order they are defined.
const Lines kConnect = {{1, "Connect calibration"}, {2, " devices including"}, {3, " weight tray."}, {5, "DO NOT place weights."}};

const ScreenCase kScreens[] = {
    {"ShowProcessing", [](CalibrationWizard& w, bool) { ShowProcessing(w); }, {{1, "Processing..."}, {9, "Please wait..."}}, false, false},
    {"ShowClearDyne", [](CalibrationWizard& w, bool) { ShowClearDyne(w); },
     {{1, "Clear dyne of vehicle and"}, {2, " all calibration devices."}}, false, true},
    {"ShowConnectDevices", ShowConnectDevices, kConnect, true, false},
    {"ShowPlace3Weights", ShowPlace3Weights,
     {{1, "Place 3 calibration"}, {2, " weights on the"}, {3, " calibration device."}}, true, false},
    {"ShowPlace5Weights", ShowPlace5Weights,
     {{1, "Place 5 calibration"}, {2, " weights on the"}, {3, " calibration device."}}, true, false},
    {"ShowRemoveWeights", ShowRemoveWeights,
     {{1, "Remove the calibration"}, {2, " weights from the"}, {3, " calibration device."}}, true, false},
    {"ShowRemoveWeightsAndDevices", ShowRemoveWeightsAndDevices,
     {{1, "Remove the calibration"}, {2, " weights and devices."}}, true, false},
    {"ShowConnectLeftScale", ShowConnectLeftScale,
     {{1, "Connect calibration"}, {2, " devices including"}, {3, " weight tray to the"}, {4, " left weight scale."},
      {6, "DO NOT place weights."}},
     true, false},
    {"ShowConnectRightScale", ShowConnectRightScale,
     {{1, "Connect calibration"}, {2, " devices including"}, {3, " weight tray to the"}, {4, " right weight scale."},
      {6, "DO NOT place weights."}},
     true, false},
    {"ShowCalibrationComplete", [](CalibrationWizard& w, bool) { ShowCalibrationComplete(w); },
     {{1, "Calibration complete."}, {3, "Remove AC power from"}, {4, "the dyne then"}, {5, "restore AC power to the"},
      {6, "dyne before continuing."}},
     false, true},
};

// Every clearing screen, over a screen that filled all nine lines, leaves exactly its
// own lines (and the prompt when shown) and the Continue button as asked.
TEST(WizardScreens, EachClearingScreenWritesExactlyItsLines) {
  for (const ScreenCase& c : kScreens) {
    for (bool show : {true, false}) {
      // A screen that fixes its own prompt would run twice with the same result, so it runs once.
      // Seven screens take Show and three do not, which makes 17 runs.
      if (!c.takesShow && !show) continue;
      SCOPED_TRACE(std::string(c.name) + (show ? " shown" : " without Continue"));
      // A new wizard for each run, so Abort hidden by ShowCalibrationComplete does not carry over
      // to the next case.
      CalibrationWizard w;
      w.Load(WizardForm::frmLCCal);
      const bool prompt = c.takesShow ? show : c.fixedPrompt;
      c.show(w, show);
      EXPECT_EQ(w.Screen().Lines, Expected(With(c.lines, prompt)));
      EXPECT_EQ(w.Screen().ContinueVisible, prompt);
      // Only the last screen takes Abort away; the others must leave it as Load set it.
      EXPECT_EQ(w.Screen().AbortVisible, std::string(c.name) != "ShowCalibrationComplete");
    }
  }
}

TEST(WizardScreens, CautionsWriteOverTheScreenBefore) {
  struct Case {
    void (*show)(CalibrationWizard&);
    const char* line2;
  };
  for (const Case& c : {Case{ShowLiftRaiseCaution, "  Dyne lift will be raised."},
                        Case{ShowLiftLowerCaution, "  Dyne lift will be lowered."}}) {
    SCOPED_TRACE(c.line2);
    CalibrationWizard w;
    w.Load(WizardForm::frmWSCal);
    ClearInstructions(w);
    c.show(w);
    EXPECT_EQ(w.Screen().Lines, Expected(With({{1, "      *** CAUTION ***"}, {2, c.line2}}, true)));
    ShowConnectLeftScale(w, false);
    c.show(w);
    EXPECT_EQ(w.Screen().Lines, Expected(With({{1, "      *** CAUTION ***"},
                                               {2, c.line2},
                                               {3, " weight tray to the"},
                                               {4, " left weight scale."},
                                               {6, "DO NOT place weights."}},
                                              true)));
    EXPECT_TRUE(w.Screen().ContinueVisible);
  }
}

TEST(WizardScreens, LoadShowsTheDesignAndUnloadClosesIt) {
  CalibrationWizard w;
  EXPECT_FALSE(w.Screen().Open);
  w.Load(WizardForm::frmLCCal);
  const WizardScreen& s = w.Screen();
  EXPECT_TRUE(s.Open);
  EXPECT_EQ(s.Caption, "Maha Dynamometer Load Cell Calibration");
  EXPECT_EQ(s.Stages[1], "Compensate calibration device");
  // The design's own placeholder captions stay in the lines until a procedure clears them.
  EXPECT_EQ(s.Lines[8], "Line9");
  EXPECT_EQ(s.Values, std::vector<std::string>{"0.00 ft-lb"});
  EXPECT_EQ(s.ValueColours, std::vector<std::string>{kWizardNavy});
  EXPECT_EQ(s.NominalValue, "144.6 ft-lb");
  // Hides Abort, and the next call colours lamp 3, so that the second Load has something to undo.
  ShowCalibrationComplete(w);
  w.SetLamp(3, kWizardGreen);
  w.Unload();
  EXPECT_FALSE(w.Screen().Open);
  w.SetLine(1, "ignored while closed");
  // Unload returns the whole state to its defaults, and the SetLine above left no trace in it.
  EXPECT_EQ(w.Screen(), WizardScreen{});

  w.Load(WizardForm::frmWSCal);
  EXPECT_EQ(w.Screen().Caption, "Maha Dynamometer Left and Right Weight Scale Calibration");
  EXPECT_EQ(w.Screen().Stages[5], "Lift down");
  EXPECT_EQ(w.Screen().Values, (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(w.Screen().NominalValue, "441 lbs");
  // Lamp 3, green before the Unload, counts from 1 in SetLamp and sits at index 2 here.
  EXPECT_EQ(w.Screen().Lamps[2], kWizardButtonFace);
  EXPECT_TRUE(w.Screen().AbortVisible);
  EXPECT_TRUE(w.Screen().ContinueVisible);
}

TEST(WizardScreens, ListenersHearOncePerOperationAndOnlyOnChange) {
  CalibrationWizard w;
  // Keeps a copy of each screen, so the earlier ones can still be compared after later changes.
  std::vector<WizardScreen> heard;
  const int id = w.AddListener([&](const WizardScreen& s) { heard.push_back(s); });
  w.Load(WizardForm::frmLCCal);
  ShowConnectDevices(w, true);
  ShowConnectDevices(w, true);  // nothing changes
  w.SetLamp(2, kWizardRed);
  w.SetLamp(2, kWizardRed);
  // One each for Load, the first ShowConnectDevices and the first SetLamp; the two repeats change
  // nothing and stay silent.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[1].Lines[4], "DO NOT place weights.");
  EXPECT_EQ(heard[2].Lamps[1], kWizardRed);
  w.RemoveListener(id);
  w.Unload();
  // The Unload after RemoveListener does change the screen, yet the count stays at three.
  EXPECT_EQ(heard.size(), 3u);
}

TEST(WizardButtons, SetTheFlagsOnlyWhileTheButtonIsThere) {
  VirtualPlatform platform;
  ProcessContext ctx(platform);
  CalibrationState& cal = ctx.calibration;
  // No window is loaded yet, so both buttons refuse and leave the flags alone.
  EXPECT_FALSE(cmdContinue_Click(cal));
  EXPECT_FALSE(cmdAbort_Click(cal));
  EXPECT_FALSE(cal.CalContinue || cal.CalAbort);

  cal.wizard.Load(WizardForm::frmLCCal);
  // This screen hides Continue, so the click fails although the window is open.
  ShowProcessing(cal.wizard);
  EXPECT_FALSE(cmdContinue_Click(cal));
  EXPECT_FALSE(cal.CalContinue);
  ShowClearDyne(cal.wizard);
  EXPECT_TRUE(cmdContinue_Click(cal));
  // A second press before the flag is read is accepted too and leaves it set.
  EXPECT_TRUE(cmdContinue_Click(cal));
  EXPECT_TRUE(cal.CalContinue);
  EXPECT_TRUE(cmdAbort_Click(cal));
  EXPECT_TRUE(cal.CalAbort);

  // Reset by hand, as the earlier press left it set and would hide what the next one does.
  cal.CalAbort = false;
  ShowCalibrationComplete(cal.wizard);
  EXPECT_FALSE(cmdAbort_Click(cal));
  EXPECT_FALSE(cal.CalAbort);

  EXPECT_EQ(cmdHelp_Click(ctx), "Refer to your Operator's Manual");
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].prompt, "Refer to your Operator's Manual");
  EXPECT_EQ(platform.MessageBoxes()[0].buttons, vbOKOnly);
}

}  // namespace
}  // namespace quorlex
