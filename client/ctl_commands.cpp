/*
 * Turns a member name and text arguments into a call on the server and prints what comes back.
 * CallArguments looks the member up in the signature table and converts each word to its declared
 * type; CallMember then sends that list and reads the reply by the same table. The signatures
 * therefore decide the argument count, the layout of the reply and how values are printed.
 * LiveReadings and PrintMembers stand apart from that path: one formats current readings, the
 * other lists the table.
 */
#include "client/ctl_commands.h"

#include <cstdio>
#include <set>

#include "client/member_signature.h"
#include "client/value_text.h"
#include "server/dbus/dbus_value.h"

namespace quorlex::client {
namespace {

std::string Signature(const MemberSignature& m) {
  std::string text = m.name + "(";
  bool first = true;
  for (const auto& a : m.inputs) {
    text += (first ? "" : ", ") + a.name + " As " + dbus::TypeName(a.type);
    first = false;
  }
  text += ")";
  if (m.result) text += std::string(" As ") + dbus::TypeName(m.result);
  for (const auto& a : m.outputs) text += std::string(" ; out ") + a.name + " As " + dbus::TypeName(a.type);
  return text;
}

// The result's type code comes first, then one per output, and CallMember walks the reply in this
// same order. A member with neither gives an empty signature.
std::string ReplySignature(const MemberSignature& m) {
  std::string s = m.result ? std::string(1, m.result) : std::string();
  for (const auto& a : m.outputs) s += a.type;
  return s;
}

}  // namespace

QVariantList CallArguments(const std::string& name, const std::vector<std::string>& args) {
  const MemberSignature* m = FindMember(name);
  if (m == nullptr) throw ClientError("clsMahaInterface has no member " + name + " (quorlexctl members lists them)");
  // Checked before the loop, which indexes the inputs by position in args.
  if (args.size() != m->inputs.size()) {
    throw ClientError(name + " takes " + std::to_string(m->inputs.size()) + " argument(s): " + Signature(*m));
  }
  QVariantList wire;
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::optional<QVariant> v = ParseValue(m->inputs[k].type, args[k]);
    if (!v) {
      throw ClientError("argument " + m->inputs[k].name + " of " + name + ": \"" + args[k] +
                        "\" is not a value of type " + dbus::TypeName(m->inputs[k].type));
    }
    wire.push_back(*v);
  }
  return wire;
}

bool ReturnsStatus(const MemberSignature& m) {
  // Every Long result is an error constant but these counts and states.
  static const std::set<std::string> kNotStatus{"BaudRate", "AutoUpdateErrorCount", "CurTest",
                                                "LastTestCompletionStatus"};
  // A new Long member that returns a count must join the set, or CallMember would look up an error
  // text for it and report a nonzero count as a failure.
  return m.result == 'i' && kNotStatus.count(m.name) == 0;
}

bool CallMember(MahaInstance& maha, const std::string& name, const QVariantList& args, std::ostream& out) {
  const MemberSignature* m = FindMember(name);
  if (m == nullptr) throw ClientError("clsMahaInterface has no member " + name);
  const QVariantList reply = maha.Call(name, args, m->canWait, ReplySignature(*m));
  // Position in the reply: the outputs begin at 1 after a result and at 0 without one.
  int next = 0;
  bool ok = true;
  if (m->result) {
    const QVariant result = reply.at(next++);
    out << FormatValue(m->result, result);
    if (ReturnsStatus(*m)) {
      const QVariantList text = maha.Call("ErrorConstantToString", {result}, false, "s");
      out << " (" << text.at(0).toString().toStdString() << ")";
      // A nonzero constant such as 202 makes the return value false, yet the outputs below are
      // still printed.
      ok = result.toInt() == 0;
    }
    out << "\n";
  }
  for (const auto& a : m->outputs) out << a.name << " = " << FormatValue(a.type, reply.at(next++)) << "\n";
  return ok;
}

std::vector<std::pair<std::string, std::string>> LiveReadings(clsMahaInterface& maha) {
  auto f = [](float v, int decimals = 2) {
    // Room for the largest float: a sign, 39 digits, the point, the 3 decimals used at most here
    // and the terminator make 45 characters.
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
    return std::string(text);
  };
  auto b = [](bool v) { return std::string(v ? "True" : "False"); };
  return {
      {"Speed (mph)", f(maha.PrimarySpeedMPH())},
      {"Acceleration (mph/s)", f(maha.PrimaryAccelMPHPerSec())},
      {"PAU torque (ft-lb)", f(maha.PAUTorque())},
      {"Distance (miles)", f(maha.AccumulatedMiles(), 3)},
      {"Weight left/right (lb)", f(maha.LeftWeight(), 0) + " / " + f(maha.RightWeight(), 0)},
      {"Bearing/frame temp (F)", f(maha.BearingTemp(), 1) + " / " + f(maha.FrameTemp(), 1)},
      {"Lifts up", b(maha.LiftStatus())},
      {"Motor fault", b(maha.MotorFault())},
      {"Update errors", std::to_string(maha.AutoUpdateErrorCount())},
      {"Since last update (s)", f(maha.TimeSinceLastUpdate())},
  };
}

void PrintMembers(std::ostream& out) {
  for (const MemberSignature& m : MahaMemberSignatures()) {
    out << Signature(m) << (m.canWait ? "   [waits]" : "") << (m.writableProperty ? "   [read-write property]" : "")
        << "\n";
  }
}

}  // namespace quorlex::client
