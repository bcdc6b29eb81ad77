#pragma once

#include <ostream>

#include "client/ctl_commands.h"
#include "maha_proxy.h"

namespace quorlex::client {

// The device connection a command works on. Where another host has connected the
// server already, the command uses that connection and leaves it as it stands: closing
// it would end that host's work. Only a connection made here is closed.
class DeviceConnection {
 public:
  // Uses the connection that stands, else Init and Connect with settings; throws
  // ClientError when the device cannot be reached.
  DeviceConnection(clsMahaInterface& maha, const PortSettings& settings);
  // Closes a connection made here, unless the server has gone.
  ~DeviceConnection();
  DeviceConnection(const DeviceConnection&) = delete;
  DeviceConnection& operator=(const DeviceConnection&) = delete;

  bool MadeHere() const { return madeHere_; }
  // "Connected on COM1 (9600,N,8,1)", or that another host's connection is in use.
  void Describe(std::ostream& out) const;
  // DisConnects a connection made here (once); true when it did.
  bool Close();

 private:
  clsMahaInterface& maha_;
  PortSettings settings_;
  bool madeHere_ = false;
  bool open_ = false;
};

}  // namespace quorlex::client
