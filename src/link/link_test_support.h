#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/frm_comm.h"
#include "platform/virtual/virtual_platform.h"
#include "core/process_context.h"
#include "support/log_lines_for_tests.h"
#include "support/msg_events.h"
#include "support/test_folder.h"

namespace quorlex::link_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A data reply as the controller frames it: STX, the data, the XOR of STX and data as
// two hex digits, "$".
inline Bytes DataReply(std::string_view data) {
  Bytes reply = Bytes{0x02} + B(data);
  std::uint8_t sum = 0;
  for (std::uint8_t b : reply) sum ^= b;
  const char* hex = "0123456789ABCDEF";
  reply.push_back(static_cast<std::uint8_t>(hex[sum >> 4]));
  reply.push_back(static_cast<std::uint8_t>(hex[sum & 0x0F]));
  reply.push_back('$');
  return reply;
}

// The controller's end of the line: records every write of the host with its virtual
// time and answers each frame with the next scripted reply (an empty reply, or none
// left, is silence). The host's ACKs get no answer, as from the real controller.
class ScriptedPeer : public SerialPeer {
 public:
  explicit ScriptedPeer(VirtualPlatform& platform) : platform_(platform) { platform_.Line().Attach(this); }
  ~ScriptedPeer() override { platform_.Line().Attach(nullptr); }

  void OnHostBytes(const std::vector<std::uint8_t>& bytes) override {
    writes.push_back(bytes);
    writeTimesMs.push_back(platform_.NowMicros() / 1000);
    if (bytes == Bytes{0x06} || replies.empty()) return;
    Bytes reply = replies.front();
    replies.pop_front();
    if (!reply.empty()) platform_.Line().SendToHost(reply);
  }

  std::deque<Bytes> replies;
  std::vector<Bytes> writes;
  std::vector<std::int64_t> writeTimesMs;

 private:
  VirtualPlatform& platform_;
};

// A process context on the virtual platform with the serial form loaded, the port open
// towards a scripted peer, every log switch on and the log in a fresh folder.
class LinkTest : public ::testing::Test, public LogLinesForTests {
 protected:
  LinkTest() {
    ctx.log.LogFilePath = folder / "link.LOG";
    ctx.log.LoggingControl = 63;
    ctx.log.ClsCal = ctx.log.ComErr = ctx.log.MisCmd = ctx.log.DynTst = ctx.log.RawCom = ctx.log.GetVar = true;
    ctx.msgEvents = std::make_unique<MsgEvents>(ctx.platform);
    ctx.comm = std::make_unique<frmComm>(ctx);
    SerialPort& port = *ctx.comm->MahaComm;
    port.SetCommPort(1);
    port.SetSettings("9600,N,8,1");
    port.SetPortOpen(true);
    ctx.Connected = true;
  }

  const std::string& LogPath() const override { return ctx.log.LogFilePath; }

  TestFolder folder;
  VirtualPlatform platform;
  ProcessContext ctx{platform};
  ScriptedPeer peer{platform};
};

}  // namespace quorlex::link_test
