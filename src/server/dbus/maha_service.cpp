#include "server/dbus/maha_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "core/process_context.h"
#include "server/cls_maha_interface.h"
#include "server/dbus/bus_names.h"
#include "server/dbus/call_arguments.h"
#include "server/dbus/type_library_xml.h"
#include "server/dbus/member_table.h"

namespace quorlex::dbus {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The names every call is compared with, as views whose lengths are known here: such a
// compare checks the length first and converts nothing.
constexpr QLatin1StringView kIntrospectableName(kIntrospectable);
constexpr QLatin1StringView kPropertiesName(kProperties);
constexpr QLatin1StringView kInstanceInterfaceName(kInstanceInterface);
constexpr QLatin1StringView kMahaInterfaceName(kMahaInterface);
constexpr QLatin1StringView kFactoryPathName(kFactoryPath);
constexpr QLatin1StringView kWizardPathName(kWizardPath);
constexpr QLatin1StringView kInstancePathPrefixName(kInstancePathPrefix);

std::string IntrospectableXml() {
  return "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
         "    <method name=\"Introspect\">\n"
         "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

std::string PropertiesXml() {
  return "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
         "    <method name=\"Get\">\n"
         "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <method name=\"Set\">\n"
         "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"GetAll\">\n"
         "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"properties\" type=\"a{sv}\" direction=\"out\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

std::string PeerXml() {
  return "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
         "    <method name=\"Ping\"/>\n"
         "    <method name=\"GetMachineId\">\n"
         "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

}  // namespace

MahaService::MahaService(ProcessContext& ctx, const QDBusConnection& bus)
    : ctx_(ctx),
      bus_(bus),
      members_(MahaMemberTable()),
      sequencer_(ctx.busy, [this] { starter_.start(); }),
      owners_(QString(), bus, QDBusServiceWatcher::WatchForUnregistration),
      wizard_(ctx.calibration, bus, [this](const QString& peer) { return HoldsInstance(peer); }) {
  for (const Member& m : members_) byName_.insert(Q(m.name), &m);
  QObject::connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this,
                   [this](const QString& owner) { OwnerGone(owner); });
  starter_.setSingleShot(true);
  starter_.setInterval(0);
  QObject::connect(&starter_, &QTimer::timeout, this, [this] { sequencer_.RunPending(); });
}

MahaService::~MahaService() = default;

bool MahaService::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString path = message.path();
  if (message.interface() == kIntrospectableName) {
    if (message.member() != "Introspect" || !message.signature().isEmpty()) {
      Fail(message, kUnknownMethod, "Introspectable offers Introspect() only");
    } else {
      Introspect(message);
    }
    return true;
  }
  if (path == kWizardPathName) {
    wizard_.Handle(message);
  } else if (path == kFactoryPathName) {
    CallFactory(message);
  } else if (const int id = InstanceId(path); id != 0 && instances_.count(id) != 0) {
    CallInstance(message, id);
  } else {
    Fail(message, kUnknownObject, "No object at path " + path);
  }
  return true;
}

void MahaService::CallFactory(const QDBusMessage& call) {
  const QString iface = call.interface();
  if (!iface.isEmpty() && iface != kFactoryInterface) {
    Fail(call, kUnknownInterface, "The class factory has no interface " + iface);
    return;
  }
  if (call.member() != "CreateInstance") {
    Fail(call, kUnknownMethod, "The class factory has no member " + call.member() + "; it offers CreateInstance()");
    return;
  }
  if (!call.signature().isEmpty()) {
    Fail(call, kInvalidArgs, "CreateInstance takes no arguments, got (" + call.signature() + ")");
    return;
  }
  // Creating the object can show a message box, so it waits its turn.
  RunInOrder(call, Wait::CanWait, [this, call] {
    if (closing_) {
      Fail(call, "org.freedesktop.DBus.Error.ServiceUnknown", "The server is ending; a new call starts a new one");
      return;
    }
    const int id = nextId_++;
    const QString owner = call.service();
    instances_[id] = Instance{std::make_unique<clsMahaInterface>(ctx_), owner, false};
    owners_.addWatchedService(owner);
    Reply(call, {QVariant::fromValue(QDBusObjectPath(QString(kInstancePathPrefix) + "/" + QString::number(id)))});
    // A caller that went away before its watch was in place is not reported by the
    // bus later, so its presence is checked once the watch stands.
    if (!bus_.interface()->isServiceRegistered(owner).value()) OwnerGone(owner);
  });
}

void MahaService::CallInstance(const QDBusMessage& call, int id) {
  const Instance& instance = instances_.at(id);
  if (call.service() != instance.owner) {
    Fail(call, kAccessDenied, "The instance at " + call.path() + " belongs to another client");
    return;
  }
  if (!instance.object) {
    Fail(call, kUnknownObject, "The instance at " + call.path() + " is being released");
    return;
  }
  const QString iface = call.interface();
  const QString member = call.member();
  if (iface == kPropertiesName) {
    CallProperties(call, id);
  } else if (iface == kInstanceInterfaceName || (iface.isEmpty() && member == QLatin1StringView("Release"))) {
    if (member != QLatin1StringView("Release")) {
      Fail(call, kUnknownMethod, QString(kInstanceInterface) + " has no member " + call.member() + "; it offers Release()");
    } else if (!call.signature().isEmpty()) {
      Fail(call, kInvalidArgs, "Release takes no arguments, got (" + call.signature() + ")");
    } else {
      CallRelease(call, id);
    }
  } else if (iface.isEmpty() || iface == kMahaInterfaceName) {
    const Member* found = byName_.value(member);
    if (found == nullptr) {
      Fail(call, kUnknownMethod, QString(kMahaInterface) + " has no member " + member);
    } else {
      CallMember(call, id, *found);
    }
  } else {
    Fail(call, kUnknownInterface, "The instance has no interface " + iface);
  }
}

void MahaService::CallMember(const QDBusMessage& call, int id, const Member& member) {
  Prepared prepared = PrepareCall(member, call.signature(), call.arguments());
  if (!prepared.call) {
    Fail(call, kInvalidArgs, Q(prepared.error));
    return;
  }
  RunInOrder(call, member.wait, [this, call, id, run = std::move(prepared.call)] {
    auto it = instances_.find(id);
    if (it == instances_.end()) {
      Fail(call, kUnknownObject, "The instance at " + call.path() + " was released");
      return;
    }
    if (it->second.ownerGone) return;
    Reply(call, run(*it->second.object));
  });
}

void MahaService::CallProperties(const QDBusMessage& call, int id) {
  const QString member = call.member();
  const QList<QVariant> args = call.arguments();
  const QString signature = call.signature();
  const bool known = (member == "Get" && signature == "ss") || (member == "Set" && signature == "ssv") ||
                     (member == "GetAll" && signature == "s");
  if (!known) {
    Fail(call, member == "Get" || member == "Set" || member == "GetAll" ? kInvalidArgs : kUnknownMethod,
         "Properties has Get(ss), Set(ssv) and GetAll(s); got " + member + "(" + signature + ")");
    return;
  }
  // An empty interface name stands for any interface of the object.
  const QString iface = args.at(0).toString();
  if (!iface.isEmpty() && iface != kMahaInterface) {
    if (member == "GetAll") {
      Reply(call, {QVariant::fromValue(QVariantMap())});
    } else {
      Fail(call, kUnknownInterface, "No properties in interface " + iface);
    }
    return;
  }
  if (member == "GetAll") {
    QVariantMap all;
    for (const Member& m : members_) {
      if (m.prepareLet) all.insert(Q(m.name), m.prepare({}).call(*instances_.at(id).object).at(0));
    }
    Reply(call, {QVariant::fromValue(all)});
    return;
  }
  const QString name = args.at(1).toString();
  const Member* found = byName_.value(name);
  if (found == nullptr || !found->prepareLet) {
    Fail(call, kUnknownProperty, QString(kMahaInterface) + " has no property " + name);
    return;
  }
  const Member& m = *found;
  if (member == "Get") {
    Reply(call, {QVariant::fromValue(QDBusVariant(m.prepare({}).call(*instances_.at(id).object).at(0)))});
    return;
  }
  const QVariant value = args.at(2).value<QDBusVariant>().variant();
  const QString valueType = QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
  if (valueType != QChar(*m.result)) {
    Fail(call, kInvalidArgs, name + " is of type " + QChar(*m.result) + ", got " + valueType);
    return;
  }
  Prepared prepared = m.prepareLet(value);
  if (!prepared.call) {
    Fail(call, kInvalidArgs, Q(prepared.error));
    return;
  }
  prepared.call(*instances_.at(id).object);
  Reply(call, {});
}

void MahaService::CallRelease(const QDBusMessage& call, int id) {
  // Termination disconnects from the device, so it waits its turn.
  RunInOrder(call, Wait::CanWait, [this, call, id] {
    if (instances_.count(id) == 0) {
      Fail(call, kUnknownObject, "The instance at " + call.path() + " was released");
      return;
    }
    // Answered once the object has ended: the device has heard the disconnection and,
    // with the last instance, the name is free for a new server.
    Release(id);
    Reply(call, {});
  });
}

template <typename Work>
void MahaService::RunInOrder(const QDBusMessage& call, Wait wait, Work&& work) {
  if (wait == Wait::Immediate) {
    work();
    return;
  }
  call.setDelayedReply(true);
  Start(std::forward<Work>(work));
}

void MahaService::Start(std::function<void()> work) { sequencer_.Enqueue(std::move(work)); }

void MahaService::Release(int id) {
  auto it = instances_.find(id);
  if (it == instances_.end()) return;
  // The object ends (Class_Terminate) while it is still listed, so that calls arriving
  // during its termination are told it is being released.
  std::unique_ptr<clsMahaInterface> ending = std::move(it->second.object);
  ending.reset();
  const QString owner = it->second.owner;
  instances_.erase(it);
  bool ownerHasMore = false;
  for (const auto& [other, instance] : instances_) ownerHasMore = ownerHasMore || instance.owner == owner;
  if (!ownerHasMore) owners_.removeWatchedService(owner);
  if (instances_.empty() && onLastReleased_) onLastReleased_();
}

void MahaService::ReleaseAll() {
  if (instances_.empty()) {
    if (onLastReleased_) onLastReleased_();
    return;
  }
  for (const auto& [id, instance] : instances_) Start([this, id = id] { Release(id); });
}

void MahaService::OwnerGone(const QString& owner) {
  for (auto& [id, instance] : instances_) {
    if (instance.owner != owner || instance.ownerGone) continue;
    instance.ownerGone = true;
    Start([this, id = id] { Release(id); });
  }
}

void MahaService::Introspect(const QDBusMessage& call) {
  const std::string xml = NodeXml(call.path());
  if (xml.empty()) {
    Fail(call, kUnknownObject, "No object at path " + call.path());
    return;
  }
  Reply(call, {Q(xml)});
}

QString MahaService::introspect(const QString& path) const { return Q(InnerXml(path)); }

std::string MahaService::NodeXml(const QString& path) const {
  const std::string inner = InnerXml(path);
  if (inner.empty()) return {};
  return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n" +
         inner + "</node>\n";
}

std::string MahaService::InnerXml(const QString& path) const {
  if (path == kFactoryPathName) {
    return IntrospectableXml() + PeerXml() + FactoryInterfaceXml() + "  <node name=\"clsMahaInterface\"/>\n" +
           "  <node name=\"Wizard\"/>\n";
  }
  if (path == kWizardPathName) {
    return IntrospectableXml() + PropertiesXml() + PeerXml() + WizardObject::InterfaceXml();
  }
  if (path == kInstancePathPrefixName) {
    std::string xml = IntrospectableXml();
    for (const auto& [id, instance] : instances_) xml += "  <node name=\"" + std::to_string(id) + "\"/>\n";
    return xml;
  }
  if (const int id = InstanceId(path); id != 0 && instances_.count(id) != 0) {
    return IntrospectableXml() + PropertiesXml() + PeerXml() + InstanceInterfaceXml() + MahaInterfaceXml(members_);
  }
  return {};
}

int MahaService::InstanceId(const QString& path) const {
  const qsizetype prefix = kInstancePathPrefixName.size();
  if (path.size() <= prefix + 1 || !path.startsWith(kInstancePathPrefixName) || path[prefix] != u'/') return 0;
  const QStringView rest = QStringView(path).sliced(prefix + 1);
  if (rest.startsWith(u'0')) return 0;
  bool ok = false;
  const int id = rest.toInt(&ok);
  return ok && id > 0 ? id : 0;
}

bool MahaService::HoldsInstance(const QString& peer) const {
  for (const auto& [id, instance] : instances_) {
    if (instance.owner == peer && instance.object && !instance.ownerGone) return true;
  }
  return false;
}

void MahaService::Reply(const QDBusMessage& call, const QVariantList& values) {
  bus_.send(call.createReply(values));
}

void MahaService::Fail(const QDBusMessage& call, const QString& errorName, const QString& text) {
  bus_.send(call.createErrorReply(errorName, text));
}

}  // namespace quorlex::dbus
