// The LOGS folder taken away from a running server, removed or made read-only: the
// server keeps answering, its log stops, and it goes on once the folder is back.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;
using client::clsMahaInterface;

// What one member that talks to the controller writes with ClsCal on.
constexpr const char* kSuspendTrace = "SuspendDyneReadings-Waiting...";

class BadLogFolderTest : public DBusServer {
 protected:
  BadLogFolderTest() {
    fs::create_directories(logs);
    settings = "[LogControl]\nRawSetting=1\n";
  }
  ~BadLogFolderTest() override {
    if (mounted) ::umount(logs.c_str());
  }

  // Every log file's text, in name order; empty without the folder.
  std::string LogText() {
    std::string text;
    std::error_code ec;
    if (!fs::is_directory(logs, ec)) return text;
    for (const fs::directory_entry& entry : fs::directory_iterator(logs)) text += TestFolder::Read(entry.path());
    return text;
  }
  std::size_t Traces() {
    const std::string text = LogText();
    std::size_t n = 0;
    for (std::size_t at = text.find(kSuspendTrace); at != std::string::npos; at = text.find(kSuspendTrace, at + 1)) ++n;
    return n;
  }
  // A member that suspends the cycle and reads from the controller.
  void Ask(clsMahaInterface& maha) {
    EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
  }

  // Runs the server against the simulator; the folder is broken and mended while it
  // answers the host.
  void BreakAndMend(const std::function<void()>& breakFolder, const std::function<void()>& mendFolder) {
    StartSimulator();
    StartServer();
    clsMahaInterface maha(NewClient());
    ConnectCom1(maha);
    Ask(maha);
    const std::size_t before = Traces();
    ASSERT_GT(before, 0u) << "the member is traced";
    const std::string text = LogText();

    breakFolder();
    for (int i = 0; i < 3; ++i) Ask(maha);
    EXPECT_TRUE(maha.Connected());
    EXPECT_TRUE(server->Running());
    const bool removed = !fs::exists(logs);
    EXPECT_EQ(LogText(), removed ? "" : text) << "nothing written while the folder cannot take it";
    EXPECT_FALSE(removed && fs::exists(logs)) << "the server does not make the folder again";

    mendFolder();
    Ask(maha);
    EXPECT_GT(Traces(), removed ? 0u : before) << "the log goes on";
    EXPECT_TRUE(server->Running());
  }

  std::string logs = folder / "site/LOGS";
  bool mounted = false;
};

TEST_F(BadLogFolderTest, RemovedWhileTheServerRunsTheLogStopsAndStartsAgainWhenTheFolderIsBack) {
  BreakAndMend([&] { fs::remove_all(logs); }, [&] { fs::create_directories(logs); });
}

TEST_F(BadLogFolderTest, MadeReadOnlyWhileTheServerRunsTheLogStopsAndGoesOnWhenWritableAgain) {
  // Permissions do not hold back root, a read-only mount does.
  mounted = ::mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=1m") == 0;
  if (!mounted) GTEST_SKIP() << "needs the right to mount a tmpfs";
  BreakAndMend([&] { ASSERT_EQ(::mount(nullptr, logs.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); },
               [&] { ASSERT_EQ(::mount(nullptr, logs.c_str(), nullptr, MS_REMOUNT, nullptr), 0); });
}

}  // namespace
}  // namespace quorlex::e2e
