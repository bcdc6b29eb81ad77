#include "client/ctl_commands.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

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

std::string ReplySignature(const MemberSignature& m) {
  std::string s = m.result ? std::string(1, m.result) : std::string();
  for (const auto& a : m.outputs) s += a.type;
  return s;
}

}  // namespace

QVariantList CallArguments(const std::string& name, const std::vector<std::string>& args) {
  const MemberSignature* m = FindMember(name);
  if (m == nullptr) throw ClientError("clsMahaInterface has no member " + name + " (quorlexctl members lists them)");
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

void CallMember(MahaInstance& maha, const std::string& name, const QVariantList& args, std::ostream& out) {
  const MemberSignature* m = FindMember(name);
  if (m == nullptr) throw ClientError("clsMahaInterface has no member " + name);
  const QVariantList reply = maha.Call(name, args, m->canWait, ReplySignature(*m));
  int next = 0;
  if (m->result) out << FormatValue(m->result, reply.at(next++)) << "\n";
  for (const auto& a : m->outputs) out << a.name << " = " << FormatValue(a.type, reply.at(next++)) << "\n";
}

std::vector<std::pair<std::string, std::string>> DeviceInformation(MahaInstance& maha) {
  std::vector<std::pair<std::string, std::string>> info;
  // Read through the member list, so each figure shows once the server offers it.
  const std::pair<const char*, const char*> items[] = {
      {"Firmware version", "SlaveVersion"},
      {"Base inertia (lb)", "TWDEquivalentWeight"},
      {"Roll diameter (in)", "RollDiameter"},
      {"Loss curve A (ft-lb)", "TWDTorqueVsMPHCurveA"},
      {"Loss curve B (ft-lb/mph)", "TWDTorqueVsMPHCurveB"},
      {"Loss curve C (ft-lb/mph^2)", "TWDTorqueVsMPHCurveC"},
  };
  for (const auto& [label, member] : items) {
    const MemberSignature* m = FindMember(member);
    if (m == nullptr || !m->inputs.empty() || m->result == 0) continue;
    const QVariantList reply = maha.Call(member, {}, m->canWait, ReplySignature(*m));
    info.emplace_back(label, FormatValue(m->result, reply.at(0)));
  }
  return info;
}

void PrintDeviceInformation(MahaInstance& maha, std::ostream& out, bool json) {
  const auto info = DeviceInformation(maha);
  if (json) {
    QJsonObject object;
    for (const auto& [label, value] : info) object.insert(QString::fromStdString(label), QString::fromStdString(value));
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
    return;
  }
  for (const auto& [label, value] : info) out << label << ": " << value << "\n";
}

std::vector<std::pair<std::string, std::string>> LiveReadings(clsMahaInterface& maha) {
  auto f = [](float v, int decimals = 2) {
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
