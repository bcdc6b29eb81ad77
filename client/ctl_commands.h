#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "maha_proxy.h"

namespace quorlex::client {

// The serial settings quorlexctl gives Init before it connects.
struct PortSettings {
  std::int16_t port = 1;
  std::int32_t baud = 9600;
  std::string parity = "N";
};

// A member's arguments given as text, as wire values; throws ClientError for an
// unknown member or wrong arguments.
QVariantList CallArguments(const std::string& member, const std::vector<std::string>& args);

// Calls one member with arguments from CallArguments and prints its result and
// outputs; throws ClientError when the call fails.
void CallMember(MahaInstance& maha, const std::string& member, const QVariantList& args, std::ostream& out);

// The device information read at connection, one "label value" pair each.
std::vector<std::pair<std::string, std::string>> DeviceInformation(MahaInstance& maha);

// Prints the device information, one line each, or as one JSON object.
void PrintDeviceInformation(MahaInstance& maha, std::ostream& out, bool json = false);

// The live readings, one "name value" pair each.
std::vector<std::pair<std::string, std::string>> LiveReadings(clsMahaInterface& maha);

// Every member with its arguments and result, one per line.
void PrintMembers(std::ostream& out);

}  // namespace quorlex::client
