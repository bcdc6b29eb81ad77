#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "private_bus.h"
#include "support/test_folder.h"

namespace quorlex::e2e {

// The limits of a desktop's session bus, far above a daemon's built-in ones: a call
// of 100 MB reaches the server as it would there.
inline constexpr const char* kSessionBusLimits =
    "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
    "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
    "  <limit name=\"max_message_size\">1000000000</limit>\n"
    "  <limit name=\"max_replies_per_connection\">50000</limit>\n";

// The server copied into an empty folder, a bus of the test's own whose activation
// files live in the test's data folder, and a runtime folder of its own: no other
// server or bus on the machine is seen, and nothing is written into the real home.
class ServerFixture : public ::testing::Test {
 protected:
  ServerFixture() : bus(folder.path(), folder / "data/dbus-1/services", BaseEnv(), kSessionBusLimits) {
    std::filesystem::create_directories(folder / "site/bin");
    std::filesystem::copy_file(QUORLEX_SERVER_PATH, exe);
  }

  std::vector<std::string> BaseEnv() {
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    return {"XDG_RUNTIME_DIR=" + (folder / "run"), "XDG_DATA_HOME=" + (folder / "data"), "QT_QPA_PLATFORM=offscreen",
            "DATA="};
  }
  std::vector<std::string> Env() {
    std::vector<std::string> env = BaseEnv();
    env.push_back(bus.EnvEntry());
    return env;
  }

  TestFolder folder;
  PrivateBus bus;
  std::string exe = folder / "site/bin/quorlex-server";
  std::string ini = folder / "site/bin/Quorlex.INI";
};

}  // namespace quorlex::e2e
