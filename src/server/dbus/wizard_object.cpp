#include "server/dbus/wizard_object.h"

#include <QDBusVariant>
#include <QStringList>

#include <array>
#include <cstdint>

#include "core/calibration_state.h"
#include "calibration/wizard_buttons.h"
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

WizardObject::WizardObject(CalibrationState& cal, const QDBusConnection& bus, HoldsInstance holdsInstance)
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

void WizardObject::Handle(const QDBusMessage& call) {
  const QString iface = call.interface();
  if (iface == kProperties) {
    CallProperties(call);
  } else if (iface.isEmpty() || iface == kWizardInterface) {
    CallMethod(call);
  } else {
    Fail(call, kUnknownInterface, "The wizard has no interface " + iface);
  }
}

void WizardObject::CallMethod(const QDBusMessage& call) {
  const QString member = call.member();
  if (member != "Continue" && member != "Abort" && member != "Help") {
    Fail(call, kUnknownMethod,
         QString(kWizardInterface) + " has no member " + member + "; it offers Continue(), Abort() and Help()");
    return;
  }
  if (!call.signature().isEmpty()) {
    Fail(call, kInvalidArgs, member + " takes no arguments, got (" + call.signature() + ")");
    return;
  }
  // The wizard's buttons are the calibrating host's: a peer without an instance of
  // its own may watch, not press.
  if (!holdsInstance_(call.service())) {
    Fail(call, kAccessDenied, "Only a client holding an instance of clsMahaInterface may use the wizard");
    return;
  }
  if (member == "Continue") {
    cmdContinue_Click(cal_);
    Reply(call, {});
  } else if (member == "Abort") {
    cmdAbort_Click(cal_);
    Reply(call, {});
  } else {
    // The text alone: a box on the server's screen would wait for someone there.
    Reply(call, {QString::fromStdString(kWizardHelpText)});
  }
}

void WizardObject::CallProperties(const QDBusMessage& call) {
  const QString member = call.member();
  const QString signature = call.signature();
  const bool known = (member == "Get" && signature == "ss") || (member == "Set" && signature == "ssv") ||
                     (member == "GetAll" && signature == "s");
  if (!known) {
    Fail(call, member == "Get" || member == "Set" || member == "GetAll" ? kInvalidArgs : kUnknownMethod,
         "Properties has Get(ss), Set(ssv) and GetAll(s); got " + member + "(" + signature + ")");
    return;
  }
  const QList<QVariant> args = call.arguments();
  // An empty interface name stands for any interface of the object.
  const QString iface = args.at(0).toString();
  const bool ours = iface.isEmpty() || iface == kWizardInterface;
  const QVariantMap all = PropertiesOf(cal_.wizard.Screen(), cal_.LCWS_CS);
  if (member == "GetAll") {
    Reply(call, {QVariant::fromValue(ours ? all : QVariantMap())});
    return;
  }
  if (!ours) {
    Fail(call, kUnknownInterface, "No properties in interface " + iface);
    return;
  }
  const QString name = args.at(1).toString();
  if (!all.contains(name)) {
    Fail(call, kUnknownProperty, QString(kWizardInterface) + " has no property " + name);
    return;
  }
  if (member == "Set") {
    Fail(call, kReadOnly, "The wizard's properties are read-only; " + name + " follows the calibration");
    return;
  }
  Reply(call, {QVariant::fromValue(QDBusVariant(all.value(name)))});
}

void WizardObject::Changed(const WizardScreen& screen) {
  const QVariantMap now = PropertiesOf(screen, cal_.LCWS_CS);
  QVariantMap changed;
  for (auto it = now.begin(); it != now.end(); ++it) {
    if (shown_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  if (changed.isEmpty()) return;
  shown_ = now;
  QDBusMessage signal = QDBusMessage::createSignal(kWizardPath, kProperties, "PropertiesChanged");
  signal << QString(kWizardInterface) << changed << QStringList();
  bus_.send(signal);
}

void WizardObject::Reply(const QDBusMessage& call, const QVariantList& values) { bus_.send(call.createReply(values)); }

void WizardObject::Fail(const QDBusMessage& call, const QString& errorName, const QString& text) {
  bus_.send(call.createErrorReply(errorName, text));
}

}  // namespace quorlex::dbus
