/*
 * Reads the dynamometer's figures through maha, works out the losses in horsepower and writes it
 * all as one compact JSON line or as a table; both forms draw on the same reads made up front, so
 * they differ only in rounding and layout.
 */
#include "client/device_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

#include "client/coast_figures.h"
#include "client/coastdown_results.h"

namespace quorlex::client {
namespace {

// Rounds v and puts a space before the unit only where there is one: (1234.4, 0, "lb") gives "1234
// lb", (1.5, 2, "") gives "1.50".
std::string Fixed(double v, int decimals, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f%s%s", decimals, v, *unit != '\0' ? " " : "", unit);
  return text;
}

}  // namespace

void PrintDeviceInformation(clsMahaInterface& maha, std::ostream& out, bool json) {
  const double firmware = maha.SlaveVersion();
  const double inertiaLb = maha.TWDEquivalentWeight();
  const double rollIn = maha.RollDiameter();
  const LossCurve curve{maha.TWDTorqueVsMPHCurveA(), maha.TWDTorqueVsMPHCurveB(), maha.TWDTorqueVsMPHCurveC()};
  // The loss curve gives torque, so power at a speed needs this factor too; it follows from the
  // roll diameter read above.
  const double k = TorqueHpConstant(rollIn);
  const std::vector<CoastWindowResult> coastdown = LastCoastdownResults(maha);
  if (json) {
    // With no completed coastdown the array is empty but its key is still written.
    QJsonArray windows;
    for (const CoastWindowResult& w : coastdown) windows.append(CoastWindowJson(w));
    const QJsonObject object{{"firmwareVersion", firmware},
                             {"baseInertiaLb", inertiaLb},
                             {"rollDiameterIn", rollIn},
                             {"lossCurveFtLb", QJsonObject{{"a", curve.a}, {"b", curve.b}, {"c", curve.c}}},
                             {"lossHp15", curve.Hp(15, k)},
                             {"lossHp25", curve.Hp(25, k)},
                             {"lastCoastdown", windows}};
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
    return;
  }
  out << "Firmware version       " << Fixed(firmware, 2, "") << "\n"
      << "Base inertia           " << Fixed(inertiaLb, 0, "lb") << "\n"
      << "Roll diameter          " << Fixed(rollIn, 3, "in") << "\n"
      << "Loss at 15 mph         " << Fixed(curve.Hp(15, k), 2, "hp") << "\n"
      << "Loss at 25 mph         " << Fixed(curve.Hp(25, k), 2, "hp") << "\n"
      << "Loss torque curve      " << Fixed(curve.a, 3, "") << " + " << Fixed(curve.b, 4, "") << " v + "
      << Fixed(curve.c, 6, "") << " v^2 ft-lb (v in mph)\n";
  if (coastdown.empty()) {
    out << "Last coastdown         none completed\n";
    return;
  }
  for (const CoastWindowResult& w : coastdown) {
    char row[160];
    // A window whose calculated time is 0 shows +0.00 % instead of dividing by zero.
    std::snprintf(row, sizeof row, "Last coastdown, %-5s  %.0f-%.0f mph at %.1f hp: %.2f s against %.2f s calculated (%+.2f %%)\n",
                  w.name.c_str(), w.topMph, w.bottomMph, w.hp, w.actualSeconds, w.calculatedSeconds,
                  w.calculatedSeconds != 0 ? w.DeltaSeconds() * 100 / w.calculatedSeconds : 0.0);
    out << row;
  }
}

}  // namespace quorlex::client
