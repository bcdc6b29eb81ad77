// Takes pictures of both wizard windows as an operator sees them part-way through a
// calibration, read back from the X server: quorlex-wizard-screenshots FOLDER.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <iostream>
#include <string>

#include "calibration/wizard_screens.h"
#include "calibration/wizard_window.h"

namespace {

using namespace quorlex;

// Sets the scene for the first picture: four lamps green, the prompt and Continue on show, and a
// reading on blue instead of the design's navy.
void LoadCellAtExactCalibration(CalibrationWizard& w) {
  w.Load(WizardForm::frmLCCal);
  ClearInstructions(w);
  w.SetNominalValue("144.6");
  for (int lamp = 1; lamp <= 4; ++lamp) w.SetLamp(lamp, kWizardGreen);
  ShowPlace3Weights(w, true);
  w.SetValue(0, "143.87 ft-lb");
  w.SetValueColour(0, kWizardBlue);
}

void WeightScaleAtLeftTray(CalibrationWizard& w) {
  w.Load(WizardForm::frmWSCal);
  ClearInstructions(w);
  w.SetNominalValue("441lbs");
  w.SetLamp(1, kWizardGreen);
  ShowConnectLeftScale(w, false);
  w.SetValue(0, "31");
  w.SetValueColour(0, kWizardRed);
  w.SetValue(1, "0");
}

// Plays the scene on a wizard of its own and draws the result with a single Render, as no listener
// links the two. The empty Buttons are allowed: a click then does nothing.
bool Shoot(void (*scene)(CalibrationWizard&), const std::string& file) {
  CalibrationWizard wizard;
  scene(wizard);
  WizardWindow window(wizard.Screen().Form, {});
  window.Render(wizard.Screen());
  window.move(0, 0);
  window.show();
  // Drawn and on the server before it is read back.
  for (int i = 0; i < 20; ++i) {
    // Twenty rounds of 25 ms give the window about half a second to be mapped and painted.
    QCoreApplication::processEvents();
    QThread::msleep(25);
  }
  const QPixmap picture = window.screen()->grabWindow(window.winId());
  // save does not create folders, so FOLDER must exist already.
  if (!picture.save(QString::fromStdString(file))) {
    std::cerr << "cannot write " << file << "\n";
    return false;
  }
  std::cout << file << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before QApplication is made, so the usage text needs no display.
  if (argc != 2) {
    std::cerr << "usage: quorlex-wizard-screenshots FOLDER\n";
    return 2;
  }
  QApplication app(argc, argv);
  const std::string folder = argv[1];
  // If the first picture fails, the second is not tried and the exit code is 1.
  const bool ok = Shoot(LoadCellAtExactCalibration, folder + "/frmLCCal.png") &&
                  Shoot(WeightScaleAtLeftTray, folder + "/frmWSCal.png");
  return ok ? 0 : 1;
}
