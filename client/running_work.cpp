/*
 * Finds out what work occupies the machine and words it for a person. RunningWork looks at the
 * test index first and turns to the calibration wizard's D-Bus properties when no test runs;
 * BusyRefusal wraps its answer into a refusal.
 */
#include "client/running_work.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include "client/wizard_watch.h"
#include "server/dbus/bus_names.h"

namespace quorlex::client {
namespace {

constexpr int kCalibrationRunning = 1;

QVariant WizardProperty(QDBusConnection& bus, const char* name) {
  const QDBusMessage reply =
      bus.call(QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath, dbus::kProperties, "Get")
               << QString(kWizardInterface) << QString(name));
  // An error reply becomes an invalid QVariant, which toInt reads as 0 and toString as empty. A
  // wizard that can't be asked therefore counts as not running.
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  // Properties.Get returns its value wrapped in a D-Bus variant, hence the two steps of
  // unwrapping.
  return reply.arguments().value(0).value<QDBusVariant>().variant();
}

}  // namespace

std::string TestName(std::int32_t index) {
  switch (index) {
    case 1: return "warm-up";
    case 2: return "parasitic-loss test";
    case 3: return "coastdown check";
    case 4: return "constant-target test";
    case 5: return "ASM test";
    case 6: return "vehicle simulation";
    default: return "test " + std::to_string(index);
  }
}

std::string RunningWork(clsMahaInterface& maha) {
  const std::int32_t test = maha.CurTest();
  // Index 5, for instance, gives "the ASM test (CurTest 5)".
  if (test != 0) return "the " + TestName(test) + " (CurTest " + std::to_string(test) + ")";
  QDBusConnection& bus = maha.Bus();
  if (WizardProperty(bus, "CompletionStatus").toInt() == kCalibrationRunning) {
    const std::string caption = WizardProperty(bus, "Caption").toString().toStdString();
    return "the " + (caption.empty() ? std::string("calibration") : caption);
  }
  return {};
}

// The text of what follows "starts no", so it has to be a noun without an article.
std::string BusyRefusal(clsMahaInterface& maha, const std::string& what) {
  const std::string running = RunningWork(maha);
  if (running.empty()) return {};
  // This quorlexctl has started nothing yet: what runs is another host's.
  return "another host's work is running: " + running + "; quorlexctl starts no " + what +
         " while it runs. Wait for its end, or stop a test with: quorlexctl call StopTest";
}

}  // namespace quorlex::client
