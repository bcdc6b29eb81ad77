#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorlex {

// A pseudo-terminal pair for tests: the code under test opens the slave as its serial
// port; the test plays the device on the master.
class PtyPair {
 public:
  using Bytes = std::vector<std::uint8_t>;

  PtyPair() { ReopenMaster(); }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Reads what the port sent until count bytes came or the line was quiet for quietMs.
  Bytes ReadAtMaster(std::size_t count, int quietMs = 1'000) {
    Bytes bytes;
    while (bytes.size() < count) {
      pollfd ready{master, POLLIN, 0};
      if (::poll(&ready, 1, quietMs) <= 0) break;
      std::uint8_t chunk[4096];
      ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }
  Bytes DrainMaster() { return ReadAtMaster(SIZE_MAX, 50); }
  void WriteAtMaster(const Bytes& bytes) {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void WriteTextAtMaster(const std::string& text) { WriteAtMaster(Bytes(text.begin(), text.end())); }
  // The device end goes away: the port's writes fail and its reads see a hang-up.
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }

  // A device end of its own, as a device plugged in again gets: a new pair, whose slave
  // slavePath then names.
  void ReopenMaster() {
    CloseMaster();
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slavePath = ::ptsname(master);
  }

  int master = -1;
  std::string slavePath;
};

}  // namespace quorlex
