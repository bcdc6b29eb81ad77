#pragma once

#include <string>

#include "platform/runtime_error.h"

namespace quorlex {

// The serial control's run-time errors. `detail` (a device path and the system's reason)
// is appended in parentheses when given.
inline std::string WithDetail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + " (" + detail + ")";
}
inline RuntimeError InvalidPropertyValue() { return {380, "Invalid property value"}; }
inline RuntimeError InvalidPortNumber(const std::string& detail = {}) {
  return {8002, WithDetail("Invalid port number", detail)};
}
inline RuntimeError PortAlreadyOpen() { return {8005, "Port already open"}; }
inline RuntimeError HardwareNotAvailable(const std::string& detail = {}) {
  return {8010, WithDetail("The hardware is not available", detail)};
}
inline RuntimeError DeviceNotOpen() { return {8012, "The device is not open"}; }

// Port numbers the control accepts.
inline bool IsValidCommPort(int port) { return port >= 1 && port <= 16; }

}  // namespace quorlex
