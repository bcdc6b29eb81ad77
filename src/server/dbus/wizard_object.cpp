#include "server/dbus/wizard_object.h"

#include <QStringList>

#include <array>
#include <cstdint>

#include "core/calibration_state.h"
#include "calibration/wizard_buttons.h"
#include "server/dbus/bus_connection.h"
#include "server/dbus/bus_names.h"

namespace quorlex::dbus {
namespace {

struct Property {
  const char* name;
  const char* type;
};
constexpr std::array<Property, 11> kPropertyList{{{"Open", "b"},
                                                  {"Caption", "s"},
                                                  {"Stages", "as"},
                                                  {"Lamps", "as"},
                                                  {"Lines", "as"},
                                                  {"Values", "as"},
                                                  {"ValueColours", "as"},
                                                  {"NominalValue", "s"},
                                                  {"ContinueVisible", "b"},
                                                  {"AbortVisible", "b"},
                                                  {"CompletionStatus", "i"}}};

template <typename List>
QStringList Texts(const List& list) {
  QStringList texts;
  for (const std::string& s : list) texts.push_back(QString::fromStdString(s));
  return texts;
}

// The screen, and how the last calibration ended (1 in progress, 2 aborted, 3
// completed), which a terminal cannot see on the screen once the wizard has closed.
QVariantMap PropertiesOf(const WizardScreen& s, std::int16_t completionStatus) {
  return {{"Open", s.Open},
          {"Caption", QString::fromStdString(s.Caption)},
          {"Stages", Texts(s.Stages)},
          {"Lamps", Texts(s.Lamps)},
          {"Lines", Texts(s.Lines)},
          {"Values", Texts(s.Values)},
          {"ValueColours", Texts(s.ValueColours)},
          {"NominalValue", QString::fromStdString(s.NominalValue)},
          {"ContinueVisible", s.ContinueVisible},
          {"AbortVisible", s.AbortVisible},
          {"CompletionStatus", static_cast<int>(completionStatus)}};
}

}  // namespace

WizardObject::WizardObject(CalibrationState& cal, BusConnection& bus, HoldsInstance holdsInstance)
    : cal_(cal), bus_(bus), holdsInstance_(std::move(holdsInstance)), shown_(PropertiesOf(cal.wizard.Screen(), cal.LCWS_CS)) {
  listener_ = cal_.wizard.AddListener([this](const WizardScreen& screen) { Changed(screen); });
}

WizardObject::~WizardObject() { cal_.wizard.RemoveListener(listener_); }

std::string WizardObject::InterfaceXml() {
  std::string xml = "  <interface name=\"" + std::string(kWizardInterface) + "\">\n";
  xml += "    <method name=\"Continue\"/>\n"
         "    <method name=\"Abort\"/>\n"
         "    <method name=\"Help\">\n"
         "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
         "    </method>\n";
  for (const Property& p : kPropertyList) {
    xml += "    <property name=\"" + std::string(p.name) + "\" type=\"" + p.type + "\" access=\"read\"/>\n";
  }
  xml += "  </interface>\n";
  return xml;
}

void WizardObject::Handle(const BusCall& call) {
  const std::string_view iface = call.Interface();
  if (iface == kProperties) {
    CallProperties(call);
  } else if (iface.empty() || iface == kWizardInterface) {
    CallMethod(call);
  } else {
    call.Fail(kUnknownInterface, "The wizard has no interface " + Shown(iface));
  }
}

void WizardObject::CallMethod(const BusCall& call) {
  const std::string_view member = call.Member();
  if (member != "Continue" && member != "Abort" && member != "Help") {
    call.Fail(kUnknownMethod, std::string(kWizardInterface) + " has no member " + std::string(member) +
                                  "; it offers Continue(), Abort() and Help()");
    return;
  }
  if (!call.Signature().empty()) {
    call.Fail(kInvalidArgs, std::string(member) + " takes no arguments, got (" + std::string(call.Signature()) + ")");
    return;
  }
  // The wizard's buttons are the calibrating host's: a peer without an instance of
  // its own may watch, not press.
  if (!holdsInstance_(std::string(call.Sender()))) {
    call.Fail(kAccessDenied, "Only a client holding an instance of clsMahaInterface may use the wizard");
    return;
  }
  if (member == "Continue") {
    cmdContinue_Click(cal_);
    call.Reply("", {});
  } else if (member == "Abort") {
    cmdAbort_Click(cal_);
    call.Reply("", {});
  } else {
    // The text alone: a box on the server's screen would wait for someone there.
    call.Reply("s", {QString::fromStdString(kWizardHelpText)});
  }
}

void WizardObject::CallProperties(const BusCall& call) {
  const std::string_view member = call.Member();
  const std::string_view signature = call.Signature();
  const bool known = (member == "Get" && signature == "ss") || (member == "Set" && signature == "ssv") ||
                     (member == "GetAll" && signature == "s");
  if (!known) {
    call.Fail(member == "Get" || member == "Set" || member == "GetAll" ? kInvalidArgs : kUnknownMethod,
              "Properties has Get(ss), Set(ssv) and GetAll(s); got " + std::string(member) + "(" +
                  std::string(signature) + ")");
    return;
  }
  const BusCall::Read args = call.Arguments();
  if (!args.ok) {
    call.Fail(kInvalidArgs, "argument " + std::to_string(args.tooLong.value_or(0) + 1) + " of " + std::string(member) +
                                " is not a text of at most " + std::to_string(kMaxStringBytes) + " bytes");
    return;
  }
  // An empty interface name stands for any interface of the object.
  const QString iface = args.values.at(0).toString();
  const bool ours = iface.isEmpty() || iface == kWizardInterface;
  const QVariantMap all = PropertiesOf(cal_.wizard.Screen(), cal_.LCWS_CS);
  if (member == "GetAll") {
    call.Reply("a", {ours ? all : QVariantMap()});
    return;
  }
  if (!ours) {
    call.Fail(kUnknownInterface, "No properties in interface " + iface.toStdString());
    return;
  }
  const QString name = args.values.at(1).toString();
  if (!all.contains(name)) {
    call.Fail(kUnknownProperty, std::string(kWizardInterface) + " has no property " + name.toStdString());
    return;
  }
  if (member == "Set") {
    call.Fail(kReadOnly, "The wizard's properties are read-only; " + name.toStdString() + " follows the calibration");
    return;
  }
  call.Reply("v", {all.value(name)});
}

void WizardObject::Changed(const WizardScreen& screen) {
  const QVariantMap now = PropertiesOf(screen, cal_.LCWS_CS);
  QVariantMap changed;
  for (auto it = now.begin(); it != now.end(); ++it) {
    if (shown_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  if (changed.isEmpty()) return;
  shown_ = now;
  if (host_.empty()) return;
  sd_bus_message* signal = nullptr;
  if (sd_bus_message_new_signal(bus_.Bus(), &signal, kWizardPath, kProperties, "PropertiesChanged") < 0) return;
  const bool built = sd_bus_message_set_destination(signal, host_.c_str()) >= 0 &&
                     AppendValue(signal, 's', QString(kWizardInterface)) >= 0 && AppendValue(signal, 'a', changed) >= 0 &&
                     sd_bus_message_append_strv(signal, nullptr) >= 0;
  if (built) bus_.Send(signal);
  sd_bus_message_unref(signal);
}

}  // namespace quorlex::dbus
