#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_errors.h"
#include "platform/virtual/virtual_platform.h"
#include "core/update_cycle_state.h"
#include "server/cls_maha_interface.h"
#include "server/start_routine.h"
#include "core/process_context.h"
#include "support/log_lines_for_tests.h"
#include "support/msg_events.h"
#include "support/runtime.h"
#include "support/test_folder.h"

namespace quorlex::object_test {

using Bytes = std::vector<std::uint8_t>;

// A host write as text: "C", "D", "E225", "F000=4711", "ACK", "NAK".
inline std::string RequestText(const Bytes& bytes) {
  if (bytes == Bytes{0x06}) return "ACK";
  if (bytes == Bytes{0x15}) return "NAK";
  if (bytes.size() < 3 || bytes[0] != 0xB4 || bytes[1] != 0x11) return "?";
  std::string text(1, static_cast<char>(bytes[2]));
  if (bytes[2] == 'E' || bytes[2] == 'F') {
    std::string number(bytes.begin() + 3, bytes.begin() + std::min<std::size_t>(6, bytes.size()));
    text += FormatNumber(std::stoi(number), "000");
  }
  if (bytes[2] == 'F') {
    auto cr = std::find(bytes.begin(), bytes.end(), 0x0D);
    text += std::string(bytes.begin() + 6, cr);
  }
  return text;
}

// The requests a device end has seen, with their arrival times.
struct RequestLog {
  void Add(const std::string& request, std::int64_t atMs) {
    requests.push_back(request);
    requestTimesMs.push_back(atMs);
  }
  // Requests other than the host's handshakes.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const auto& r : requests) {
      if (r != "ACK" && r != "NAK") commands.push_back(r);
    }
    return commands;
  }
  // Arrival times (ms) of the requests other than handshakes.
  std::vector<std::int64_t> CommandTimes() const {
    std::vector<std::int64_t> times;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i] != "ACK" && requests[i] != "NAK") times.push_back(requestTimesMs[i]);
    }
    return times;
  }
  // Times (ms) at which the requests equal to `request` arrived.
  std::vector<std::int64_t> TimesOf(const std::string& request) const {
    std::vector<std::int64_t> times;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i] == request) times.push_back(requestTimesMs[i]);
    }
    return times;
  }
  void Clear() {
    requests.clear();
    requestTimesMs.clear();
  }

  std::vector<std::string> requests;
  std::vector<std::int64_t> requestTimesMs;
};

// Sits on the line in front of a device end (the simulated controller) and notes what
// the host sends.
class RequestTap : public SerialPeer {
 public:
  RequestTap(VirtualPlatform& platform, SerialPeer& device) : platform_(platform), device_(device) {
    platform_.Line().Attach(this);
  }
  ~RequestTap() override { platform_.Line().Attach(&device_); }

  void OnHostBytes(const Bytes& bytes) override {
    const std::string request = RequestText(bytes);
    if (request == "NAK") ++naks;
    if (request != "NAK" && request != "ACK") ++frames;
    if (request == "C") ++testValuePolls;
    if (recording) log.Add(request, platform_.NowMicros() / 1000);
    if (beforeDevice) beforeDevice(request);
    device_.OnHostBytes(bytes);
  }

  RequestLog log;
  bool recording = true;
  // Runs for each request before the device sees it (a test arms a fault for one
  // particular frame this way).
  std::function<void(const std::string&)> beforeDevice;
  std::uint64_t naks = 0;
  std::uint64_t frames = 0;
  std::uint64_t testValuePolls = 0;

 private:
  VirtualPlatform& platform_;
  SerialPeer& device_;
};

// A controller that answers by the request: "Get Variable" from a table of reply
// texts in device units, "Get Status" with its 16 bits, "Get Test Values" with power,
// force and speed, every other command with ACK; a NAK from the host gets the last
// reply again. Requests are recorded as text: "C", "D", "E225", "F000=4711", "ACK".
// Faults: silence, lost replies, damaged checksums, NAK replies, a reply delay, a port
// that fails during an exchange.
class ScriptedController : public SerialPeer {
 public:
  explicit ScriptedController(VirtualPlatform& platform) : platform_(platform) {
    platform_.Line().Attach(this);
    variables = {{0, "3.12"},    {1, "2173"},  {6, "1000"},  {30, "20"},    {51, "100"},
                 {52, "200"},    {53, "50"},   {98, "300"},  {99, "700"},   {210, "0.000 m/s"},
                 {216, "800 lb"}, {217, "750 lb"}, {222, "77.5 F"}, {224, "95.0 F"}, {225, "1.25 mi"},
                 {244, "1"}};
  }
  ~ScriptedController() override { platform_.Line().Attach(nullptr); }

  void OnHostBytes(const Bytes& bytes) override {
    const std::string request = RequestText(bytes);
    log.Add(request, platform_.NowMicros() / 1000);
    if (onRequest) onRequest(request);
    if (request == failingRequest) {
      failingRequest.clear();
      throw HardwareNotAvailable("/dev/ttyS0: Input/output error");
    }
    if (request == "ACK" || silent) return;
    if (request == "NAK") {
      // The reply once more, framed afresh.
      if (!lastRequest.empty()) Reply(Answer(lastRequest));
      return;
    }
    if (loseReplies > 0) {
      --loseReplies;
      return;
    }
    lastRequest = request;
    if (nakReplies > 0 && (nakOnly.empty() || request == nakOnly)) {
      --nakReplies;
      lastRequest.clear();
      Reply(Bytes{0x15});
      return;
    }
    Reply(Answer(request));
  }

  std::map<int, std::string> variables;
  std::string statusBits = "0000000000000000";
  std::string power = "0.0 Hp";
  std::string force = "0.0 lbf";
  std::string speed = "0.0 mph";
  bool silent = false;
  int loseReplies = 0;
  int damageReplies = 0;
  int nakReplies = 0;
  std::string nakOnly;  // when set, only this request is refused
  int replyDelayMs = 0;
  // A request whose arrival raises the port's run-time error at the host, once: the
  // host's serial port failing in the middle of an exchange (the adapter gone away).
  std::string failingRequest;
  // Told of each request as it arrives, before it is answered: what else happens on
  // the host's side while the host waits for this reply.
  std::function<void(const std::string&)> onRequest;

  std::vector<std::string> Commands() const { return log.Commands(); }
  std::vector<std::int64_t> TimesOf(const std::string& request) const { return log.TimesOf(request); }
  void Clear() { log.Clear(); }

  RequestLog log;

 private:
  Bytes Answer(const std::string& request) {
    switch (request[0]) {
      case 'C':
        return Data("211=" + power + "\r231=" + force + "\r209=" + speed + "\r");
      case 'D':
        return Data(statusBits);
      case 'E': {
        const int number = std::stoi(request.substr(1));
        auto it = variables.find(number);
        return Data(request.substr(1) + "=" + (it == variables.end() ? "0" : it->second) + "\r");
      }
      default:
        return Bytes{0x06};
    }
  }

  Bytes Data(const std::string& data) {
    const std::string framed = "\x02" + data + "\x17";
    Bytes reply(framed.begin(), framed.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : reply) sum ^= b;
    if (damageReplies > 0) {
      --damageReplies;
      sum ^= 0x5A;
    }
    const char* hex = "0123456789ABCDEF";
    reply.push_back(static_cast<std::uint8_t>(hex[sum >> 4]));
    reply.push_back(static_cast<std::uint8_t>(hex[sum & 0x0F]));
    reply.push_back('$');
    return reply;
  }

  void Reply(const Bytes& reply) {
    if (replyDelayMs > 0) {
      platform_.ScheduleAt(platform_.NowMicros() + replyDelayMs * 1000, [this, reply] { Send(reply); });
    } else {
      Send(reply);
    }
  }

  void Send(const Bytes& reply) { platform_.Line().SendToHost(reply); }

  VirtualPlatform& platform_;
  std::string lastRequest;
};

// A process context on the virtual platform after its start values, with every log
// switch on and the log in a fresh folder.
class ContextTest : public ::testing::Test, public LogLinesForTests {
 protected:
  ContextTest() {
    ctx.log.LogFilePath = folder / "object.LOG";
    SetLogging(true);
    ctx.msgEvents = std::make_unique<MsgEvents>(ctx.platform);
    SetReadingsStartValues(ctx, platform.TickCount());
    RegisterProcedures(ctx);
  }

  void SetLogging(bool on) {
    ctx.log.LoggingControl = on ? 63 : 0;
    ctx.log.ClsCal = ctx.log.ComErr = ctx.log.MisCmd = ctx.log.DynTst = ctx.log.RawCom = ctx.log.GetVar = on;
  }

  const std::string& LogPath() const override { return ctx.log.LogFilePath; }

  TestFolder folder;
  VirtualPlatform platform;
  ProcessContext ctx{platform};
};

// The same with one automation object created.
class ObjectTest : public ContextTest {
 protected:
  std::unique_ptr<clsMahaInterface> object = std::make_unique<clsMahaInterface>(ctx);
  clsMahaInterface& dyne = *object;
};

// An object initialised for COM1 at 9600 baud with a scripted controller on the line.
class DeviceTest : public ObjectTest {
 protected:
  DeviceTest() { dyne.Init(true, 1, 9600, "N"); }
  // The object's release still talks to the controller, so it goes first; the test's
  // own procedures, which see its locals, are gone by then.
  ~DeviceTest() override {
    ctx.cycle.TestTicks = {};
    ctx.cycle.CalibrationTicks = {};
    ctx.testControl.CurTest = 0;
    ctx.calibration.ActiveCalibration = 0;
    object.reset();
  }

  // Connects and forgets the connection's traffic.
  void ConnectQuietly() {
    ASSERT_TRUE(dyne.Connect());
    device.Clear();
  }

  ScriptedController device{platform};
};

}  // namespace quorlex::object_test
