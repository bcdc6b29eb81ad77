#include <QApplication>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "calibration/wizard_windows.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_platform.h"
#include "server/dbus/bus_connection.h"
#include "server/dbus/bus_names.h"
#include "server/dbus/bus_registration.h"
#include "server/dbus/type_library_xml.h"
#include "server/dbus/maha_service.h"
#include "server/dbus/member_table.h"
#include "core/process_context.h"
#include "server/serial_port_map.h"
#include "server/start_routine.h"
#include "support/cls_ini_profile.h"
#include "support/runtime.h"

namespace {

std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

bool HasArgument(int argc, char** argv, const std::string& wanted) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == wanted) return true;
  }
  return false;
}

// With no display the operator windows and boxes go to the offscreen platform, so a
// headless server starts instead of failing to reach an X server.
void ChooseHeadlessPlatformIfNoDisplay() {
  if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
  if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Registration runs install or remove the per-user activation file and type library.
int Register(quorlex::ProcessContext& ctx, const std::string& commandLine) {
  auto files = quorlex::dbus::UserRegistrationFiles(ctx.platform.GetEnv("XDG_DATA_HOME"), ctx.platform.GetEnv("HOME"));
  if (!files) {
    std::cerr << "quorlex-server: neither XDG_DATA_HOME nor HOME names a folder to register in\n";
    return 1;
  }
  const bool remove = quorlex::UpperCase(commandLine).find("UNREG") != std::string::npos;
  const std::string error =
      remove ? quorlex::dbus::RemoveRegistration(*files)
             : quorlex::dbus::InstallRegistration(*files, ctx.platform.ExecutablePath(),
                                                  quorlex::dbus::TypeLibraryXml(quorlex::dbus::MahaMemberTable()));
  if (!error.empty()) {
    std::cerr << "quorlex-server: " << error << "\n";
    return 1;
  }
  return 0;
}

// Owns the bus name, taking it from nobody and waiting in no queue; an error text,
// empty once the name is ours, "running" when another server has it.
std::string ClaimName(sd_bus* bus) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  constexpr std::uint32_t kDoNotQueue = 4;
  std::string outcome;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                         &error, &reply, "su", quorlex::dbus::kServiceName, kDoNotQueue) < 0) {
    outcome = "cannot own the name " + std::string(quorlex::dbus::kServiceName) + ": " +
              (error.message != nullptr ? error.message : "no answer from the bus");
  } else {
    constexpr std::uint32_t kPrimaryOwner = 1;
    std::uint32_t answer = 0;
    if (sd_bus_message_read(reply, "u", &answer) < 0 || answer != kPrimaryOwner) outcome = "running";
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return outcome;
}

// SIGTERM and SIGINT arrive as a readable descriptor on the event loop. Blocked here,
// before any thread exists, so that every thread inherits the mask.
int StopSignalDescriptor() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  return signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

constexpr int kIdleExitMs = 60'000;

}  // namespace

int main(int argc, char** argv) {
  const std::string commandLine = CommandLine(argc, argv);
  const bool systemBus = HasArgument(argc, argv, "--system");
  ChooseHeadlessPlatformIfNoDisplay();
  const int stopSignals = StopSignalDescriptor();
  QApplication app(argc, argv);

  quorlex::QtPlatform platform;
  quorlex::ProcessContext ctx(platform);
  const std::string settingsFile = quorlex::clsIniProfile(ctx.platform.ProgramFolder()).FilePath();
  platform.SetSerialDeviceResolver(
      [settingsFile](int port) { return quorlex::MappedSerialDevice(settingsFile, port); });

  // Connected only once the registration switches are ruled out: a registration run
  // touches no bus.
  std::unique_ptr<quorlex::dbus::BusConnection> bus;
  std::unique_ptr<quorlex::dbus::MahaService> service;
  std::string busError;
  // Owning the bus name is what tells a second server that one is running. The
  // objects are in place before the name is claimed, so that a host whose call
  // started the server finds them.
  auto anotherInstanceRunning = [&] {
    std::string error;
    bus = quorlex::dbus::BusConnection::Open(
        systemBus ? quorlex::dbus::BusConnection::Kind::System : quorlex::dbus::BusConnection::Kind::Session, error);
    if (!bus) {
      busError = "cannot connect to the " + std::string(systemBus ? "system" : "session") + " bus: " + error;
      return true;
    }
    service = std::make_unique<quorlex::dbus::MahaService>(ctx, *bus);
    const std::string claimed = ClaimName(bus->Bus());
    if (claimed.empty()) return false;
    if (claimed != "running") busError = claimed;
    return true;
  };

  switch (quorlex::Main(ctx, commandLine, anotherInstanceRunning)) {
    case quorlex::StartOutcome::RegistrationRun:
      return Register(ctx, commandLine);
    case quorlex::StartOutcome::AlreadyRunning:
      if (busError.empty()) return 0;
      std::cerr << "quorlex-server: " << busError << "\n";
      return 1;
    case quorlex::StartOutcome::Serve:
      break;
  }
  // Where someone can see it, each calibration's wizard opens as a window too.
  std::optional<quorlex::WizardWindows> wizardWindows;
  if (quorlex::CanShowMessageBoxes()) wizardWindows.emplace(ctx);

  // With the last instance gone the name is given up at once, so a host's next call
  // starts a new server instead of reaching this ending one.
  service->SetLastReleasedHandler([&] {
    service->Close();
    sd_bus_release_name(bus->Bus(), quorlex::dbus::kServiceName);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  });
  // Asked to stop, the server ends its instances as a release would, so the device
  // hears the disconnection.
  std::unique_ptr<QSocketNotifier> stopNotifier;
  if (stopSignals >= 0) stopNotifier = std::make_unique<QSocketNotifier>(stopSignals, QSocketNotifier::Read);
  if (stopNotifier) QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &app, [&] {
    signalfd_siginfo info;
    while (read(stopSignals, &info, sizeof info) == sizeof info) {
    }
    service->ReleaseAll();
  });
  // With the bus gone no host can reach its instances: they end, so the device
  // hears the disconnection and nothing keeps running unattended.
  bus->SetLostHandler([&] { service->ReleaseAll(); });
  // Until a host creates an object the server only waits; it ends when none came.
  QTimer::singleShot(kIdleExitMs, &app, [&] {
    if (!service->EverCreated()) QCoreApplication::quit();
  });
  const int code = app.exec();
  // Every reply sent leaves the process before it ends.
  bus->Flush();
  service.reset();
  return code;
}
