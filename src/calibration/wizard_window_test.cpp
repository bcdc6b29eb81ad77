/*
 * Checks the real Qt window against tables of what the operator should see, and its link to the
 * wizard in both directions. The tests do not build the window themselves: they load a form on the
 * wizard, and the WizardWindows in the fixture opens, updates and closes the matching window.
 * Expected places are written in pixels, not computed from the layout, so they also check the
 * conversion from twips. Button presses are judged by the flags in the calibration state and by
 * the message boxes the virtual platform recorded.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "calibration/wizard_buttons.h"
#include "calibration/wizard_screens.h"
#include "calibration/wizard_windows.h"
#include "core/process_context.h"
#include "platform/qt/qt_test_app.h"
#include "platform/virtual/virtual_platform.h"

namespace quorlex {
namespace {

// A control as the operator sees it: pixels, caption and colours ("" is the button
// face, the default background).
struct SeenControl {
  // The design name, by which the window finds the widget.
  const char* name;
  // Relative to the window's client area, as QWidget::geometry gives it for a child.
  int x, y, width, height;
  const char* caption;
  // Lower case, because QColor::name() writes it so: the layout's "#FFFFFF" reads back as
  // "#ffffff".
  const char* background;
  const char* foreground;
};

constexpr const char* kDefaultText = "";  // not checked

const std::vector<SeenControl> kCommon = {
    {"cmdAbort", 12, 382, 185, 35, "&Abort", "", ""},
    {"cmdContinue", 214, 382, 185, 35, "&Continue", "", ""},
    {"cmdHelp", 416, 382, 185, 35, "&Help", "", ""},
    {"lblInstFrame", 342, 10, 251, 341, "", "#0000ff", kDefaultText},
    {"lblInstLine1", 352, 34, 233, 31, "Line1", "#0000ff", "#ffffff"},
    {"lblInstLine2", 352, 66, 233, 31, "Line2", "#0000ff", "#ffffff"},
    {"lblInstLine3", 352, 98, 233, 31, "Line3", "#0000ff", "#ffffff"},
    {"lblInstLine4", 352, 130, 233, 31, "Line4", "#0000ff", "#ffffff"},
    {"lblInstLine5", 352, 162, 233, 31, "Line5", "#0000ff", "#ffffff"},
    {"lblInstLine6", 352, 194, 233, 31, "Line6", "#0000ff", "#ffffff"},
    {"lblInstLine7", 352, 226, 233, 31, "Line7", "#0000ff", "#ffffff"},
    {"lblInstLine8", 352, 260, 233, 31, "Line8", "#0000ff", "#ffffff"},
    {"lblInstLine9", 352, 292, 233, 31, "Line9", "#0000ff", "#ffffff"},
};

// What the load cell window adds. Rows are not quite regular by design: stage 2 has its text at
// 116 and its lamp at 114, from 1740 and 1710 twips.
const std::vector<SeenControl> kLoadCell = {
    {"lblLoadVal", 8, 10, 311, 41, "0.00 ft-lb", "#000080", "#ffffff"},
    {"lblST1", 56, 74, 261, 28, "Offset adjustment", "", kDefaultText},
    {"lblSL1", 10, 74, 32, 28, "", "", kDefaultText},
    {"lblST2", 56, 116, 261, 27, "Compensate calibration device", "", kDefaultText},
    {"lblSL2", 10, 114, 31, 28, "", "", kDefaultText},
    {"lblST3", 56, 158, 261, 27, "Rough calibration", "", kDefaultText},
    {"lblSL3", 10, 156, 31, 28, "", "", kDefaultText},
    {"lblST4", 56, 198, 261, 27, "Offset adjustment", "", kDefaultText},
    {"lblSL4", 10, 198, 33, 28, "", "", kDefaultText},
    {"lblST5", 56, 242, 261, 25, "Exact calibration", "", kDefaultText},
    {"lblSL5", 10, 240, 33, 28, "", "", kDefaultText},
    {"lblST6", 56, 280, 261, 25, "Offset adjustment", "", kDefaultText},
    {"lblSL6", 10, 280, 33, 28, "", "", kDefaultText},
    {"lblNV", 14, 336, 227, 15, "Rough/Exact calibration nominal value:", "", kDefaultText},
    {"lblNVVal", 242, 336, 73, 15, "144.6 ft-lb", "", kDefaultText},
};

// What the weight scale window adds. The text of stage 4 is 269 pixels wide and not 261, since its
// row has 4035 twips where the others have 3915.
const std::vector<SeenControl> kWeightScale = {
    {"lbl01", 10, 6, 305, 17, "Scale Weight (lbs)", "", kDefaultText},
    {"lbl02", 10, 26, 149, 19, "Left", "", kDefaultText},
    {"lbl03", 166, 26, 149, 19, "Right", "", kDefaultText},
    {"lblLeftWSVal", 10, 48, 149, 41, "0", "#000080", "#ffffff"},
    {"lblRightWSVal", 166, 48, 149, 41, "0", "#000080", "#ffffff"},
    {"lblST1", 56, 100, 261, 28, "Lift up", "", kDefaultText},
    {"lblSL1", 10, 100, 32, 28, "", "", kDefaultText},
    {"lblST2", 56, 142, 261, 27, "Compensate cal. device (Left)", "", kDefaultText},
    {"lblSL2", 10, 140, 31, 28, "", "", kDefaultText},
    {"lblST3", 56, 184, 261, 27, "Calibrate (Left)", "", kDefaultText},
    {"lblSL3", 10, 182, 31, 28, "", "", kDefaultText},
    {"lblST4", 56, 224, 269, 27, "Compensate cal. device (Right)", "", kDefaultText},
    {"lblSL4", 10, 224, 33, 28, "", "", kDefaultText},
    {"lblST5", 56, 268, 261, 25, "Calibrate (Right)", "", kDefaultText},
    {"lblSL5", 10, 266, 33, 28, "", "", kDefaultText},
    {"lblST6", 56, 306, 261, 25, "Lift down", "", kDefaultText},
    {"lblSL6", 10, 306, 33, 28, "", "", kDefaultText},
    {"lblNV", 48, 344, 151, 15, "Calibration nominal value:", "", kDefaultText},
    {"lblNVVal", 202, 344, 73, 15, "441 lbs", "", kDefaultText},
};

// Accepts a QLabel or a QPushButton. Whatever is not a label is taken for a button without a
// check, so no other widget may be passed.
std::string Caption(const QWidget& w) {
  if (auto* label = qobject_cast<const QLabel*>(&w)) return label->text().toStdString();
  return qobject_cast<const QPushButton*>(&w)->text().toStdString();
}

// The colour in the form the tables use. Buttons always give "", and so does a label whose colour
// equals the application's button face, however it came by it.
std::string Background(const QWidget& w) {
  const QColor colour = w.palette().color(QPalette::Window);
  if (qobject_cast<const QPushButton*>(&w) || colour == QApplication::palette().color(QPalette::Button)) return "";
  return colour.name().toStdString();
}

// Holds a platform, a context and the windows that follow the context's wizard, new for each test.
// A test has to load a form before it calls Control or Text, which go through the open window.
class WizardWindowTest : public ::testing::Test {
 protected:
  // The members are constructed before this body runs, so the application is requested after them
  // but before a test can load a window.
  WizardWindowTest() { QtTestApp(); }
  // Delivers deletions still waiting from deleteLater, so a widget dropped during the test does
  // not linger into the next one. The body runs while the members still exist.
  ~WizardWindowTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QWidget& Control(const std::string& name) {
    QWidget* w = windows.Window()->Control(name);
    // Names the missing control in the report before the reference below is formed.
    EXPECT_NE(w, nullptr) << name;
    return *w;
  }
  std::string Text(const std::string& name) { return Caption(Control(name)); }

  // The order matters: ctx is built on platform, wizard refers into ctx and windows takes ctx.
  // They are destroyed in reverse, windows first.
  VirtualPlatform platform;
  ProcessContext ctx{platform};
  CalibrationWizard& wizard = ctx.calibration.wizard;
  WizardWindows windows{ctx};
};

TEST_F(WizardWindowTest, EveryControlStandsWhereDesignedWithItsCaptionAndColours) {
  struct Case {
    WizardForm form;
    const char* caption;
    const std::vector<SeenControl>& own;
  };
  for (const Case& c : {Case{WizardForm::frmLCCal, "Maha Dynamometer Load Cell Calibration", kLoadCell},
                        Case{WizardForm::frmWSCal, "Maha Dynamometer Left and Right Weight Scale Calibration",
                             kWeightScale}}) {
    // Loading the form is all it takes to open the window.
    wizard.Load(c.form);
    ASSERT_NE(windows.Window(), nullptr);
    const WizardWindow& window = *windows.Window();
    EXPECT_EQ(window.windowTitle().toStdString(), c.caption);
    // 9180 by 6405 twips at 15 to the pixel.
    EXPECT_EQ(window.size(), QSize(612, 427));
    // A new copy for each form, so one window's own rows do not end up in the other's list. With
    // the 13 shared controls it comes to 28 for the load cell and 32 for the scales.
    std::vector<SeenControl> all = kCommon;
    all.insert(all.end(), c.own.begin(), c.own.end());
    for (const SeenControl& seen : all) {
      SCOPED_TRACE(std::string(c.caption) + " " + seen.name);
      QWidget& w = Control(seen.name);
      EXPECT_EQ(w.geometry(), QRect(seen.x, seen.y, seen.width, seen.height));
      EXPECT_EQ(Caption(w), seen.caption);
      EXPECT_EQ(Background(w), seen.background);
      // An empty foreground means the colour is not compared, as it is the system's default and
      // may differ between machines.
      if (*seen.foreground) {
        EXPECT_EQ(w.palette().color(QPalette::WindowText).name().toStdString(), seen.foreground);
      }
    }
    // Nothing on the window that the table does not name.
    EXPECT_EQ(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), all.size());
    // Closes the window so that the next form starts from a closed wizard.
    wizard.Unload();
  }
}

// Samples each size in use: 13.5 for buttons, lines and stages, 24 for readings, 9.75 for headings
// and 8.25 for the nominal value.
TEST_F(WizardWindowTest, FontsAreSansSerifAtTheDesignedSizesAndWeights) {
  struct Case {
    WizardForm form;
    const char* name;
    double points;
    bool bold;
  };
  for (const Case& c : {Case{WizardForm::frmLCCal, "cmdHelp", 13.5, false}, {WizardForm::frmLCCal, "lblInstLine4", 13.5, false},
                        {WizardForm::frmLCCal, "lblST2", 13.5, false}, {WizardForm::frmLCCal, "lblLoadVal", 24, true},
                        {WizardForm::frmLCCal, "lblNV", 8.25, true}, {WizardForm::frmLCCal, "lblNVVal", 8.25, true},
                        {WizardForm::frmWSCal, "lbl01", 9.75, true}, {WizardForm::frmWSCal, "lbl03", 9.75, true},
                        {WizardForm::frmWSCal, "lblRightWSVal", 24, true}, {WizardForm::frmWSCal, "cmdAbort", 13.5, false}}) {
    SCOPED_TRACE(c.name);
    wizard.Load(c.form);
    // The font as requested, not the face Qt found for it. The family is not compared, because
    // which one is used depends on what the system has installed.
    const QFont font = Control(c.name).font();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
    EXPECT_EQ(font.bold(), c.bold);
    EXPECT_EQ(font.styleHint(), QFont::SansSerif);
    wizard.Unload();
  }
}

TEST_F(WizardWindowTest, TabOrderIsHelpAbortContinue) {
  wizard.Load(WizardForm::frmWSCal);
  std::vector<std::string> order;
  QWidget* w = &Control("cmdHelp");
  for (int i = 0; i < 3; ++i) {
    order.push_back(w->objectName().toStdString());
    // The focus chain is a ring through every widget, labels and the window included, so those
    // that Tab does not stop at are skipped. The walk ends at the latest when it comes round to a
    // button.
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"cmdHelp", "cmdAbort", "cmdContinue"}));
}

// Presses the widgets themselves, so the whole path is covered, from the clicked signal through
// the window's callbacks to the flags.
TEST_F(WizardWindowTest, ButtonsOnlySetTheFlagsAndHelpShowsItsBox) {
  wizard.Load(WizardForm::frmLCCal);
  qobject_cast<QPushButton*>(&Control("cmdContinue"))->click();
  EXPECT_TRUE(ctx.calibration.CalContinue);
  // Checked between the two presses, to show that Continue does not set the other flag as well.
  EXPECT_FALSE(ctx.calibration.CalAbort);
  qobject_cast<QPushButton*>(&Control("cmdAbort"))->click();
  EXPECT_TRUE(ctx.calibration.CalAbort);
  // Neither Continue nor Abort may ask for confirmation or show any other box.
  EXPECT_TRUE(platform.MessageBoxes().empty());
  qobject_cast<QPushButton*>(&Control("cmdHelp"))->click();
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].prompt, "Refer to your Operator's Manual");
  EXPECT_EQ(platform.MessageBoxes()[0].buttons, vbOKOnly);
}

TEST_F(WizardWindowTest, TheWindowShowsEveryChangeOfTheWizard) {
  wizard.Load(WizardForm::frmWSCal);
  ClearInstructions(wizard);
  ShowLiftRaiseCaution(wizard);
  EXPECT_EQ(Text("lblInstLine1"), "      *** CAUTION ***");
  EXPECT_EQ(Text("lblInstLine2"), "  Dyne lift will be raised.");
  EXPECT_EQ(Text("lblInstLine3"), "");
  EXPECT_EQ(Text("lblInstLine8"), "Select 'Continue' when");
  EXPECT_EQ(Text("lblInstLine9"), " ready.");
  // Lamps count from 1 and values from 0: this is lblSL1, while SetValue(1, ...) further down is
  // the right scale.
  wizard.SetLamp(1, kWizardRed);
  wizard.SetLamp(2, kWizardGreen);
  wizard.SetValue(1, "173");
  wizard.SetValueColour(1, kWizardRed);
  wizard.SetNominalValue("441lbs");
  EXPECT_EQ(Background(Control("lblSL1")), "#ff0000");
  EXPECT_EQ(Background(Control("lblSL2")), "#00ff00");
  EXPECT_EQ(Text("lblRightWSVal"), "173");
  EXPECT_EQ(Background(Control("lblRightWSVal")), "#ff0000");
  // The left reading keeps the design's navy: a colour is set per value, not for both.
  EXPECT_EQ(Background(Control("lblLeftWSVal")), "#000080");
  // The text appears exactly as given; no unit or space is added to it.
  EXPECT_EQ(Text("lblNVVal"), "441lbs");

  ShowConnectLeftScale(wizard, false);
  // isHidden reports whether the widget itself was hidden, so the answer does not depend on the
  // window being on screen, as isVisible would.
  EXPECT_TRUE(Control("cmdContinue").isHidden());
  ShowCalibrationComplete(wizard);
  // The final screen has to bring back the Continue button that the screen before it hid.
  EXPECT_FALSE(Control("cmdContinue").isHidden());
  EXPECT_TRUE(Control("cmdAbort").isHidden());
  // A hidden button does nothing, whoever presses it.
  qobject_cast<QPushButton*>(&Control("cmdAbort"))->click();
  // Qt's click() works on a hidden button too, so the flag stays clear because the press is
  // refused behind the widget, by the check on the wizard's state.
  EXPECT_FALSE(ctx.calibration.CalAbort);
}

// Changes a line and a lamp, closes, and loads the same form again: neither change may survive in
// the new window.
TEST_F(WizardWindowTest, ClosingAndLoadingAgainStartsFromTheDesign) {
  wizard.Load(WizardForm::frmLCCal);
  ShowProcessing(wizard);
  wizard.SetLamp(3, kWizardGreen);
  wizard.Unload();
  // Window() gives null while no form is loaded, so callers have to check it before use.
  EXPECT_EQ(windows.Window(), nullptr);
  wizard.Load(WizardForm::frmLCCal);
  EXPECT_EQ(Text("lblInstLine1"), "Line1");
  // Lamp 3 was green before the window closed.
  EXPECT_EQ(Background(Control("lblSL3")), "");
  // Loaded with the other design while open, the other window replaces it.
  wizard.Load(WizardForm::frmWSCal);
  // There was no Unload in between, so Load alone must swap the window and its title.
  EXPECT_EQ(windows.Window()->Form(), WizardForm::frmWSCal);
  EXPECT_EQ(windows.Window()->windowTitle().toStdString(), "Maha Dynamometer Left and Right Weight Scale Calibration");
}

TEST_F(WizardWindowTest, OpensInFrontAndGivesTheFocusBackWhenItCloses) {
  // A plain window that stands in for the program's own and holds the focus before the wizard
  // opens.
  QWidget host;
  host.setWindowTitle("host");
  host.show();
  host.activateWindow();
  // Activation arrives as an event, so it has to be processed before the focus can be read. The
  // same goes for the two calls further down.
  QCoreApplication::processEvents();
  // An assertion that stops the test: if the host never had the focus, the later checks would
  // prove nothing.
  ASSERT_EQ(QGuiApplication::focusWindow(), host.windowHandle());

  wizard.Load(WizardForm::frmLCCal);
  QCoreApplication::processEvents();
  EXPECT_EQ(QGuiApplication::focusWindow(), windows.Window()->windowHandle());
  EXPECT_TRUE(windows.Window()->isVisible());

  wizard.Unload();
  QCoreApplication::processEvents();
  // The host must get the focus back without being activated again by the test.
  EXPECT_EQ(QGuiApplication::focusWindow(), host.windowHandle());
}

}  // namespace
}  // namespace quorlex
