// The floor of a Qt D-Bus call on this machine: a service with no Quorlex code, set up
// the way quorlex-server sets up its objects (the application object and the session
// bus connection on the main thread, one QDBusVirtualObject registered with sub-paths
// before the name is claimed, each reply sent with QDBusConnection::send). It answers
// Value() on any path below /Floor with one double; every other call is left to Qt.
// Prints "ready" once it owns its name and ends when its standard input closes.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

#include "dbus_floor.h"

namespace {

using namespace quorlex::bench;

class FloorObject : public QDBusVirtualObject {
 public:
  explicit FloorObject(const QDBusConnection& bus) : bus_(bus) {}

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String(kFloorMember)) return false;
    bus_.send(message.createReply(QVariantList{QVariant(42.5)}));
    return true;
  }

  QString introspect(const QString&) const override {
    return QString("  <interface name=\"%1\">\n"
                   "    <method name=\"%2\"><arg type=\"d\" direction=\"out\"/></method>\n"
                   "  </interface>\n")
        .arg(kFloorInterface, kFloorMember);
  }

 private:
  QDBusConnection bus_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "quorlex_dbus_floor: no session bus: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  FloorObject floor(bus);
  bus.registerVirtualObject(kFloorPath, &floor, QDBusConnection::SubPath);
  if (bus.interface()->registerService(kFloorName).value() != QDBusConnectionInterface::ServiceRegistered) {
    std::fprintf(stderr, "quorlex_dbus_floor: cannot own %s\n", kFloorName);
    return 1;
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
