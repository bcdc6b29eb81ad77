#include "client/wizard_terminal.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace quorlex::client {
namespace {

QVariantMap LoadCellWizard() {
  return {{"Open", true},
          {"Caption", "Maha Dynamometer Load Cell Calibration"},
          {"Stages", QStringList{"Offset adjustment", "Compensate calibration device", "Rough calibration",
                                 "Offset adjustment", "Exact calibration", "Offset adjustment"}},
          {"Lamps", QStringList{"#00FF00", "#FF0000", "", "", "", ""}},
          {"Lines", QStringList{"Connect calibration", " devices including", " weight tray.", "",
                                "DO NOT place weights.", "", "", "Select 'Continue' when", " ready."}},
          {"Values", QStringList{"34.20 ft-lb"}},
          {"ValueColours", QStringList{"#0000FF"}},
          {"NominalValue", "144.6"},
          {"ContinueVisible", true},
          {"AbortVisible", true}};
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(WizardTerminalTest, WithoutColourTheColoursAreNamed) {
  const std::vector<std::string> lines = WizardLines(LoadCellWizard(), false);
  ASSERT_EQ(lines.size(), 1 + 1 + 6 + 1 + 9 + 1 + 2u);
  EXPECT_EQ(lines[0], "Maha Dynamometer Load Cell Calibration");
  EXPECT_EQ(lines[2], "  1 [green] Offset adjustment");
  EXPECT_EQ(lines[3], "  2 [red  ] Compensate calibration device");
  EXPECT_EQ(lines[4], "  3 [     ] Rough calibration");
  EXPECT_EQ(lines[9], "    Connect calibration");
  EXPECT_EQ(lines[17], "     ready.");
  EXPECT_EQ(lines[19], "  Reading: 34.20 ft-lb [blue]  Nominal: 144.6");
  EXPECT_EQ(lines[20], "  [Enter] Continue  [a] Abort  [h] Help");
  for (const std::string& line : lines) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

TEST(WizardTerminalTest, WithColourTheLampsAndValuesShowTheirColours) {
  const std::vector<std::string> lines = WizardLines(LoadCellWizard(), true);
  EXPECT_TRUE(lines[2].find("\x1b[48;2;0;255;0m") != std::string::npos) << lines[2];
  EXPECT_TRUE(lines[3].find("\x1b[48;2;255;0;0m") != std::string::npos) << lines[3];
  EXPECT_TRUE(lines[4].find("\x1b[48") == std::string::npos) << "the default background stays the terminal's";
  EXPECT_TRUE(Has(lines, "\x1b[48;2;0;0;255m\x1b[97m 34.20 ft-lb \x1b[0m"));
  EXPECT_FALSE(Has(lines, "[red"));
}

TEST(WizardTerminalTest, TheKeysOfferOnlyTheButtonsThatShow) {
  struct Case {
    bool continueVisible, abortVisible;
    const char* keys;
  };
  for (const Case c : {Case{true, true, "  [Enter] Continue  [a] Abort  [h] Help"},
                       Case{false, true, "  [a] Abort  [h] Help"}, Case{true, false, "  [Enter] Continue  [h] Help"}}) {
    QVariantMap w = LoadCellWizard();
    w["ContinueVisible"] = c.continueVisible;
    w["AbortVisible"] = c.abortVisible;
    EXPECT_EQ(WizardLines(w, false).back(), c.keys);
  }
}

TEST(WizardTerminalTest, TheScalesShowLeftAndRight) {
  QVariantMap w = LoadCellWizard();
  w["Values"] = QStringList{"62", "0"};
  w["ValueColours"] = QStringList{"#FF0000", ""};
  w["NominalValue"] = "441lbs";
  EXPECT_TRUE(Has(WizardLines(w, false), "  Left: 62 [red] Right: 0   Nominal: 441lbs"));
}

}  // namespace
}  // namespace quorlex::client
