#pragma once

#include <memory>
#include <string>

#include "piped_process.h"

namespace quorlex::e2e {

// A bus daemon of the test's own, listening in folder and activating services from
// the files in serviceDir, open to everyone unless extraConfig (elements of its
// configuration, such as an <include> of a policy file) says otherwise; ended when
// the object goes.
class PrivateBus {
 public:
  PrivateBus(const std::string& folder, const std::string& serviceDir, const std::vector<std::string>& env = {},
             const std::string& extraConfig = {});

  const std::string& Address() const { return address_; }
  std::string EnvEntry() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }
  // The daemon's process, for a test that takes the bus away.
  pid_t Pid() const { return daemon_->Pid(); }

 private:
  std::unique_ptr<PipedProcess> daemon_;
  std::string address_;
};

}  // namespace quorlex::e2e
