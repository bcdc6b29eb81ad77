#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "client/member_signature.h"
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

// Whether a member's result is an error constant (0: no error).
bool ReturnsStatus(const MemberSignature& m);

// Calls one member with arguments from CallArguments and prints its result and
// outputs, an error constant with its text ("202 (Dev: Cant Start Test Now)"); false
// when that constant is not 0. Throws ClientError when the call fails.
bool CallMember(MahaInstance& maha, const std::string& member, const QVariantList& args, std::ostream& out);

// The live readings, one "name value" pair each.
std::vector<std::pair<std::string, std::string>> LiveReadings(clsMahaInterface& maha);

// Every member with its arguments and result, one per line.
void PrintMembers(std::ostream& out);

}  // namespace quorlex::client
