#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "server/dbus/call_arguments.h"
#include "server/dbus/member_table.h"

namespace quorlex::dbus {
namespace {

const Member& Find(const std::string& name) {
  static const std::vector<Member> members = MahaMemberTable();
  for (const Member& m : members) {
    if (m.name == name) return m;
  }
  throw std::runtime_error("no member " + name);
}

struct CallCase {
  const char* member;
  const char* signature;
  QVariantList arguments;
  std::string error;  // empty: the call is taken
};

TEST(PrepareCall, TakesACallExactlyWhenItsSignatureAndValuesFitTheMember) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<CallCase> cases = {
      {"ErrorConstantToString", "i", {203}, ""},
      {"Init", "bnis", {true, QVariant::fromValue<short>(1), 9600, QString("N")}, ""},
      {"Connected", "", {}, ""},
      {"SetParasiticsTestParameters", "dd", {3.4e38, -0.0}, ""},
      {"SetParasiticsTestParameters", "dd", {1e-45, std::numeric_limits<double>::denorm_min()}, ""},
      {"ErrorConstantToString", "n", {QVariant::fromValue<short>(203)},
       "ErrorConstantToString takes arguments (i), got (n)"},
      {"Init", "bni", {true, QVariant::fromValue<short>(1), 9600}, "Init takes arguments (bnis), got (bni)"},
      {"Connected", "i", {1}, "Connected takes arguments (), got (i)"},
      // A signature that claims more values than came: the values are counted too.
      {"SetParasiticsTestParameters", "dd", {25.0}, "SetParasiticsTestParameters takes arguments (dd), got (dd)"},
      {"SetParasiticsTestParameters", "dd", {25.0, std::nan("")},
       "argument NewBottomSpeedMPH of SetParasiticsTestParameters is not a valid Single"},
      {"SetParasiticsTestParameters", "dd", {-inf, 15.0},
       "argument NewTopSpeedMPH of SetParasiticsTestParameters is not a valid Single"},
      {"SetParasiticsTestParameters", "dd", {3.5e38, 15.0},
       "argument NewTopSpeedMPH of SetParasiticsTestParameters is not a valid Single"},
  };
  for (const CallCase& c : cases) {
    const Prepared prepared = PrepareCall(Find(c.member), c.signature, c.arguments);
    EXPECT_EQ(prepared.call != nullptr, c.error.empty()) << c.member << "(" << c.signature << ")";
    EXPECT_EQ(prepared.error, c.error) << c.member << "(" << c.signature << ")";
  }
}

}  // namespace
}  // namespace quorlex::dbus
