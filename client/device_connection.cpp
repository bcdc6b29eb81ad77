#include "client/device_connection.h"

namespace quorlex::client {

DeviceConnection::DeviceConnection(clsMahaInterface& maha, const PortSettings& settings)
    : maha_(maha), settings_(settings) {
  // Init would change the settings of the other host's connection.
  if (maha_.Connected()) return;
  maha_.Init(true, settings.port, settings.baud, settings.parity);
  if (!maha_.Connect()) {
    throw ClientError("Connect returned False: no dynamometer answered on COM" + std::to_string(settings.port) + " at " +
                      std::to_string(settings.baud) + "," + settings.parity + ",8,1 (see the server's log)");
  }
  madeHere_ = true;
  open_ = true;
}

DeviceConnection::~DeviceConnection() {
  try {
    Close();
  } catch (const ClientError&) {
    // Ending on another error already, or the server has gone with its connection.
  }
}

void DeviceConnection::Describe(std::ostream& out) const {
  if (madeHere_) {
    out << "Connected on COM" << settings_.port << " (" << settings_.baud << "," << settings_.parity << ",8,1)\n";
  } else {
    out << "Using the connection another host made (it stays open when quorlexctl ends)\n";
  }
  out.flush();
}

bool DeviceConnection::Close() {
  if (!open_) return false;
  open_ = false;
  if (maha_.ServerGone()) return false;
  maha_.DisConnect();
  return true;
}

}  // namespace quorlex::client
