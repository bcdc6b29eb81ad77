/*
 * Prints the loss curve as torque coefficients, as the controller's horsepower parts and as the
 * loss at two speeds, then asks for consent and has the server write to flash. The figures come
 * first so that the person confirms what they have just seen.
 */
#include "client/save_losses.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "client/coast_figures.h"
#include "client/terminal_question.h"

namespace quorlex::client {
namespace {

// The format must take exactly one double, since value is passed to it unchecked.
std::string Row(const char* label, double value, const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  return std::string("  ") + label + text + "\n";
}

}  // namespace

int SaveLosses(clsMahaInterface& maha, bool yes, bool afterTest, std::ostream& out, std::ostream& err) {
  const double k = TorqueHpConstant(maha.RollDiameter());
  const LossCurve curve{maha.TWDTorqueVsMPHCurveA(), maha.TWDTorqueVsMPHCurveB(), maha.TWDTorqueVsMPHCurveC()};
  out << (afterTest ? "Parasitic losses found by the test\n"
                    : "Parasitic losses the server holds (read from the controller at connection)\n");
  out << Row("Loss torque curve A    ", curve.a, "%.5f ft-lb");
  out << Row("Loss torque curve B    ", curve.b, "%.6f ft-lb per mph");
  out << Row("Loss torque curve C    ", curve.c, "%.7f ft-lb per mph^2");
  // The controller keeps the curve as the loss power at 50 mph in three parts.
  out << Row("Controller's A         ", k > 0 ? curve.a * 50 / k : 0, "%.3f hp");
  // Power is torque times speed over k, so B's share at 50 mph is B * 50 * 50 / k: with B 0.01 and
  // a k of 250 that is 0.1 hp. C gains one more factor of 50. A k of zero or less shows 0 instead
  // of dividing.
  out << Row("Controller's B         ", k > 0 ? curve.b * 2500 / k : 0, "%.3f hp");
  out << Row("Controller's C         ", k > 0 ? curve.c * 125000 / k : 0, "%.3f hp");
  out << Row("Loss at 15 mph         ", curve.Hp(15, k), "%.2f hp");
  out << Row("Loss at 25 mph         ", curve.Hp(25, k), "%.2f hp");
  // The question goes to a different stream, so the figures are flushed to appear before it.
  out.flush();

  if (!yes) {
    if (isatty(STDIN_FILENO) == 0) {
      err << "quorlexctl: save-losses asks before it writes, and there is no terminal to ask on: give --yes to write "
             "without asking\n";
      return 1;
    }
    const Answer answer = AskOnTerminal("Write these losses into the controller's flash?", err);
    // No and Interrupted end alike here: nothing is written and the result is 1.
    if (answer != Answer::Yes) {
      err << "quorlexctl: nothing written\n";
      return 1;
    }
  }
  const std::int32_t status = maha.SaveCalibrationToFLASH();
  if (status != 0) {
    err << "quorlexctl: SaveCalibrationToFLASH failed: " << maha.ErrorConstantToString(status) << "\n";
    return 1;
  }
  out << "The losses are written into the controller's flash\n";
  return 0;
}

}  // namespace quorlex::client
