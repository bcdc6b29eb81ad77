#include "server/dbus/maha_service.h"

#include "core/process_context.h"
#include "core/enumerations.h"
#include "server/cls_maha_interface.h"
#include "server/dbus/bus_connection.h"
#include "server/dbus/bus_names.h"
#include "server/dbus/call_arguments.h"
#include "server/dbus/member_table.h"
#include "server/dbus/type_library_xml.h"

namespace quorlex::dbus {
namespace {

constexpr std::string_view kPeer = "org.freedesktop.DBus.Peer";
constexpr const char* kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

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

std::string S(std::string_view v) { return std::string(v); }

std::string TooLong(const std::string& what) {
  return what + " is longer than the " + std::to_string(kMaxStringBytes) + " bytes a String may hold";
}

}  // namespace

MahaService::MahaService(ProcessContext& ctx, BusConnection& bus)
    : ctx_(ctx),
      bus_(bus),
      members_(MahaMemberTable()),
      sequencer_(ctx.busy, [this] { starter_.start(); }),
      wizard_(ctx.calibration, bus, [this](const std::string& peer) { return HoldsInstance(peer); }) {
  for (const Member& m : members_) {
    byName_.emplace(m.name, &m);
    outCodes_.push_back(m.OutSignature());
  }
  startsCalibration_ = byName_.at("SpanAnalogInput");
  starter_.setSingleShot(true);
  starter_.setInterval(0);
  QObject::connect(&starter_, &QTimer::timeout, [this] { sequencer_.RunPending(); });
  sd_bus_add_filter(bus_.Bus(), &filter_, &MahaService::OnMessage, this);
  // Every peer's leaving, so that one that leaves before its first call has been
  // taken is known too.
  sd_bus_match_signal(bus_.Bus(), &ownerWatch_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus", "NameOwnerChanged", &MahaService::OnNameOwnerChanged, this);
}

MahaService::~MahaService() {
  sd_bus_slot_unref(ownerWatch_);
  sd_bus_slot_unref(filter_);
}

int MahaService::OnMessage(sd_bus_message* message, void* self, sd_bus_error*) {
  return static_cast<MahaService*>(self)->Handle(message) ? 1 : 0;
}

int MahaService::OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0) return 0;
  // Unique names are never given again: one without an owner has left for good.
  if (name[0] == ':' && after[0] == '\0') static_cast<MahaService*>(self)->OwnerGone(name);
  return 0;
}

bool MahaService::Handle(sd_bus_message* message) {
  if (!sd_bus_message_is_method_call(message, nullptr, nullptr)) return false;
  const BusCall call(bus_, message);
  const std::string_view iface = call.Interface();
  // Ping and GetMachineId are the bus library's own.
  if (iface == kPeer) return false;
  const std::string_view path = call.Path();
  if (iface == kIntrospectable) {
    if (call.Member() != "Introspect" || !call.Signature().empty()) {
      call.Fail(kUnknownMethod, "Introspectable offers Introspect() only");
    } else {
      Introspect(call);
    }
    return true;
  }
  if (path == kWizardPath) {
    wizard_.Handle(call);
  } else if (path == kFactoryPath) {
    CallFactory(call);
  } else if (const int id = InstanceId(path); id != 0 && instances_.count(id) != 0) {
    CallInstance(call, id);
  } else {
    call.Fail(kUnknownObject, "No object at path " + Shown(path));
  }
  return true;
}

void MahaService::CallFactory(const BusCall& call) {
  const std::string_view iface = call.Interface();
  if (!iface.empty() && iface != kFactoryInterface) {
    call.Fail(kUnknownInterface, "The class factory has no interface " + Shown(iface));
    return;
  }
  if (call.Member() != "CreateInstance") {
    call.Fail(kUnknownMethod,
              "The class factory has no member " + S(call.Member()) + "; it offers CreateInstance()");
    return;
  }
  if (!call.Signature().empty()) {
    call.Fail(kInvalidArgs, "CreateInstance takes no arguments, got (" + S(call.Signature()) + ")");
    return;
  }
  // Creating the object can show a message box, so it waits its turn.
  RunInOrder(call, Wait::CanWait, [this, call] { CreateInstance(call); });
}

void MahaService::CreateInstance(const BusCall& call) {
  if (closing_) {
    call.Fail("org.freedesktop.DBus.Error.ServiceUnknown", "The server is ending; a new call starts a new one");
    return;
  }
  const std::string owner = S(call.Sender());
  if (held_[owner] >= kMaxInstancesPerPeer) {
    call.Fail(kLimitsExceeded, "A client may hold at most " + std::to_string(kMaxInstancesPerPeer) +
                                   " instances of clsMahaInterface; release one first");
    return;
  }
  const int id = nextId_++;
  // Creation can pump the event loop (a message box), during which the caller may
  // leave; its instance then goes at once.
  creating_ = owner;
  creatingGone_ = false;
  auto object = std::make_unique<clsMahaInterface>(ctx_);
  creating_.clear();
  instances_[id] = Instance{std::move(object), owner, creatingGone_};
  ++held_[owner];
  call.Reply("o", {QString(kInstancePathPrefix) + "/" + QString::number(id)});
  if (creatingGone_) sequencer_.Enqueue([this, id] { Release(id); });
}

void MahaService::CallInstance(const BusCall& call, int id) {
  const Instance& instance = instances_.at(id);
  if (call.Sender() != instance.owner) {
    call.Fail(kAccessDenied, "The instance at " + S(call.Path()) + " belongs to another client");
    return;
  }
  if (!instance.object) {
    call.Fail(kUnknownObject, "The instance at " + S(call.Path()) + " is being released");
    return;
  }
  const std::string_view iface = call.Interface();
  const std::string_view member = call.Member();
  if (iface == kProperties) {
    CallProperties(call, id);
  } else if (iface == kInstanceInterface || (iface.empty() && member == "Release")) {
    if (member != "Release") {
      call.Fail(kUnknownMethod, S(kInstanceInterface) + " has no member " + S(member) + "; it offers Release()");
    } else if (!call.Signature().empty()) {
      call.Fail(kInvalidArgs, "Release takes no arguments, got (" + S(call.Signature()) + ")");
    } else {
      CallRelease(call, id);
    }
  } else if (iface.empty() || iface == kMahaInterface) {
    const auto found = byName_.find(member);
    if (found == byName_.end()) {
      call.Fail(kUnknownMethod, S(kMahaInterface) + " has no member " + S(member));
    } else {
      CallMember(call, id, *found->second);
    }
  } else {
    call.Fail(kUnknownInterface, "The instance has no interface " + Shown(iface));
  }
}

void MahaService::CallMember(const BusCall& call, int id, const Member& member) {
  const std::string_view signature = call.Signature();
  if (!TakesSignature(member, signature)) {
    call.Fail(kInvalidArgs, PrepareCall(member, signature, {}).error);
    return;
  }
  const BusCall::Read args = call.Arguments();
  if (args.tooLong) {
    call.Fail(kInvalidArgs, TooLong("argument " + member.inputs[*args.tooLong].name + " of " + member.name));
    return;
  }
  Prepared prepared = PrepareCall(member, signature, args.values);
  if (!prepared.call) {
    call.Fail(kInvalidArgs, prepared.error);
    return;
  }
  const std::string& codes = outCodes_[static_cast<std::size_t>(&member - members_.data())];
  RunInOrder(call, member.wait, [this, call, id, &member, &codes, run = std::move(prepared.call)] {
    auto it = instances_.find(id);
    if (it == instances_.end()) {
      call.Fail(kUnknownObject, "The instance at " + S(call.Path()) + " was released");
      return;
    }
    if (it->second.ownerGone) return;
    // The screens of a calibration are its host's, from the first change the start
    // makes; a start refused leaves them where they were.
    const bool starts = &member == startsCalibration_;
    const std::string shownTo = wizard_.Host();
    if (starts) wizard_.SetHost(S(call.Sender()));
    const QVariantList out = run(*it->second.object);
    if (starts && out.value(0).toInt() != gQEDRAErrNoError) wizard_.SetHost(shownTo);
    call.Reply(codes, out);
  });
}

void MahaService::CallProperties(const BusCall& call, int id) {
  const std::string_view member = call.Member();
  const std::string_view signature = call.Signature();
  const bool known = (member == "Get" && signature == "ss") || (member == "Set" && signature == "ssv") ||
                     (member == "GetAll" && signature == "s");
  if (!known) {
    call.Fail(member == "Get" || member == "Set" || member == "GetAll" ? kInvalidArgs : kUnknownMethod,
              "Properties has Get(ss), Set(ssv) and GetAll(s); got " + S(member) + "(" + S(signature) + ")");
    return;
  }
  const BusCall::Read args = call.Arguments();
  if (!args.ok) {
    call.Fail(kInvalidArgs, args.tooLong ? TooLong("argument " + std::to_string(*args.tooLong + 1) + " of " + S(member))
                                         : "The arguments of " + S(member) + " cannot be read");
    return;
  }
  clsMahaInterface& object = *instances_.at(id).object;
  // An empty interface name stands for any interface of the object.
  const QString iface = args.values.at(0).toString();
  if (!iface.isEmpty() && iface != kMahaInterface) {
    if (member == "GetAll") {
      call.Reply("a", {QVariantMap()});
    } else {
      call.Fail(kUnknownInterface, "No properties in interface " + iface.toStdString());
    }
    return;
  }
  if (member == "GetAll") {
    QVariantMap all;
    for (const Member& m : members_) {
      if (m.prepareLet) all.insert(QString::fromStdString(m.name), m.prepare({}).call(object).at(0));
    }
    call.Reply("a", {all});
    return;
  }
  const QByteArray name = args.values.at(1).toString().toUtf8();
  const auto found = byName_.find(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
  if (found == byName_.end() || !found->second->prepareLet) {
    call.Fail(kUnknownProperty, S(kMahaInterface) + " has no property " + name.toStdString());
    return;
  }
  const Member& m = *found->second;
  if (member == "Get") {
    call.Reply("v", {m.prepare({}).call(object).at(0)});
    return;
  }
  const QVariant& value = args.values.at(2);
  const std::string valueType = SignatureOf(value);
  if (valueType != std::string(1, *m.result)) {
    call.Fail(kInvalidArgs, m.name + " is of type " + std::string(1, *m.result) + ", got " + valueType);
    return;
  }
  Prepared prepared = m.prepareLet(value);
  if (!prepared.call) {
    call.Fail(kInvalidArgs, prepared.error);
    return;
  }
  prepared.call(object);
  call.Reply("", {});
}

void MahaService::CallRelease(const BusCall& call, int id) {
  // Termination disconnects from the device, so it waits its turn.
  RunInOrder(call, Wait::CanWait, [this, call, id] {
    if (instances_.count(id) == 0) {
      call.Fail(kUnknownObject, "The instance at " + S(call.Path()) + " was released");
      return;
    }
    // Answered once the object has ended: the device has heard the disconnection and,
    // with the last instance, the name is free for a new server.
    Release(id);
    call.Reply("", {});
  });
}

template <typename Work>
void MahaService::RunInOrder(const BusCall& call, Wait wait, Work&& work) {
  if (wait == Wait::Immediate) {
    work();
    return;
  }
  if (!sequencer_.Enqueue(S(call.Sender()), std::forward<Work>(work))) {
    call.Fail(kLimitsExceeded, "A client may have at most " + std::to_string(CallSequencer::kMaxWaitingPerPeer) +
                                   " calls waiting for their turn; this one was refused");
  }
}

void MahaService::Release(int id) {
  auto it = instances_.find(id);
  if (it == instances_.end()) return;
  // The object ends (Class_Terminate) while it is still listed, so that calls arriving
  // during its termination are told it is being released.
  std::unique_ptr<clsMahaInterface> ending = std::move(it->second.object);
  ending.reset();
  const std::string owner = it->second.owner;
  instances_.erase(it);
  if (auto held = held_.find(owner); held != held_.end() && --held->second == 0) held_.erase(held);
  if (instances_.empty() && onLastReleased_) onLastReleased_();
}

void MahaService::ReleaseAll() {
  if (instances_.empty()) {
    if (onLastReleased_) onLastReleased_();
    return;
  }
  for (const auto& [id, instance] : instances_) sequencer_.Enqueue([this, id = id] { Release(id); });
}

void MahaService::OwnerGone(const std::string& owner) {
  // Its waiting calls would only reach the device for nobody.
  sequencer_.Drop(owner);
  if (owner == creating_) creatingGone_ = true;
  if (owner == wizard_.Host()) wizard_.SetHost({});
  if (held_.count(owner) == 0) return;
  for (auto& [id, instance] : instances_) {
    if (instance.owner != owner || instance.ownerGone) continue;
    instance.ownerGone = true;
    sequencer_.Enqueue([this, id = id] { Release(id); });
  }
}

void MahaService::Introspect(const BusCall& call) {
  const std::string xml = NodeXml(call.Path(), call.Sender());
  if (xml.empty()) {
    call.Fail(kUnknownObject, "No object at path " + Shown(call.Path()));
    return;
  }
  call.Reply("s", {QString::fromStdString(xml)});
}

std::string MahaService::NodeXml(std::string_view path, std::string_view caller) const {
  const std::string inner = InnerXml(path, caller);
  if (inner.empty()) return {};
  return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n" +
         inner + "</node>\n";
}

std::string MahaService::InnerXml(std::string_view path, std::string_view caller) const {
  if (path == kFactoryPath) {
    return IntrospectableXml() + PeerXml() + FactoryInterfaceXml() + "  <node name=\"clsMahaInterface\"/>\n" +
           "  <node name=\"Wizard\"/>\n";
  }
  if (path == kWizardPath) {
    return IntrospectableXml() + PropertiesXml() + PeerXml() + WizardObject::InterfaceXml();
  }
  if (path == kInstancePathPrefix) {
    // The caller's own instances: the others' are no business of its.
    std::string xml = IntrospectableXml();
    for (const auto& [id, instance] : instances_) {
      if (instance.owner == caller) xml += "  <node name=\"" + std::to_string(id) + "\"/>\n";
    }
    return xml;
  }
  if (const int id = InstanceId(path); id != 0 && instances_.count(id) != 0) {
    return IntrospectableXml() + PropertiesXml() + PeerXml() + InstanceInterfaceXml() + MahaInterfaceXml(members_);
  }
  return {};
}

int MahaService::InstanceId(std::string_view path) {
  const std::string_view prefix = kInstancePathPrefix;
  if (path.size() <= prefix.size() + 1 || !path.starts_with(prefix) || path[prefix.size()] != '/') return 0;
  const std::string_view rest = path.substr(prefix.size() + 1);
  // Digits only, no leading zero, within an int.
  if (rest.empty() || rest.size() > 9 || rest[0] == '0') return 0;
  int id = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + (c - '0');
  }
  return id;
}

bool MahaService::HoldsInstance(const std::string& peer) const {
  for (const auto& [id, instance] : instances_) {
    if (instance.owner == peer && instance.object && !instance.ownerGone) return true;
  }
  return false;
}

}  // namespace quorlex::dbus
