// A host of the Quorlex server: connects the dynamometer on COM1 (or the port given),
// prints the device information and, a second later, the roll speed, and disconnects. A
// connection another host made is used and left open. The instance is released when
// `maha` goes out of scope.
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "maha_proxy.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::int16_t port = argc > 1 ? static_cast<std::int16_t>(std::atoi(argv[1])) : 1;
  try {
    quorlex::client::clsMahaInterface maha(quorlex::client::ConnectToBus({}));
    // Another host's connection is used as it stands and left open: closing it would
    // end that host's test or calibration.
    const bool madeHere = !maha.Connected();
    if (madeHere) {
      maha.Init(true, port, 9600, "N");
      if (!maha.Connect()) {
        std::cerr << "Connect returned False: no dynamometer answered on COM" << port << "\n";
        return 1;
      }
      std::cout << "Connected on COM" << port << "\n";
    } else {
      std::cout << "Using the connection another host made\n";
    }
    std::cout << "SlaveVersion = " << maha.SlaveVersion() << "\n"
              << "RollDiameter = " << maha.RollDiameter() << "\n";
    // The readings are the update cycle's: give it a second to poll the device.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::cout << "PrimarySpeedMPH = " << maha.PrimarySpeedMPH() << "\n";
    if (madeHere) {
      maha.DisConnect();
      std::cout << "Disconnected\n";
    }
  } catch (const quorlex::client::ClientError& e) {
    std::cerr << "quorlex_cpp_host: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
