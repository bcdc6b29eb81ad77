#include "server/dbus/type_library_xml.h"

#include "server/dbus/bus_names.h"
#include "server/dbus/wizard_object.h"

namespace quorlex::dbus {
namespace {

void Arg(std::string& xml, const std::string& name, char type, const char* direction) {
  xml += "      <arg name=\"" + name + "\" type=\"" + std::string(1, type) + "\" direction=\"" + direction + "\"/>\n";
}

}  // namespace

std::string MahaInterfaceXml(const std::vector<Member>& members) {
  std::string xml = "  <interface name=\"" + std::string(kMahaInterface) + "\">\n";
  for (const Member& m : members) {
    xml += "    <method name=\"" + m.name + "\">\n";
    for (const MemberArg& a : m.inputs) Arg(xml, a.name, a.type, "in");
    if (m.result) Arg(xml, "result", *m.result, "out");
    for (const MemberArg& a : m.outputs) Arg(xml, a.name, a.type, "out");
    if (m.wait == Wait::CanWait) {
      xml += "      <annotation name=\"Quorlex.CanWait\" value=\"true\"/>\n";
    }
    xml += "    </method>\n";
  }
  // The value also changes inside the server (Connect, DisConnect) and no change
  // signal is sent, so a client must not keep a copy.
  for (const Member& m : members) {
    if (!m.prepareLet) continue;
    xml += "    <property name=\"" + m.name + "\" type=\"" + std::string(1, *m.result) + "\" access=\"readwrite\">\n"
           "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>\n"
           "    </property>\n";
  }
  xml += "  </interface>\n";
  return xml;
}

std::string FactoryInterfaceXml() {
  return "  <interface name=\"" + std::string(kFactoryInterface) +
         "\">\n"
         "    <method name=\"CreateInstance\">\n"
         "      <arg name=\"instance\" type=\"o\" direction=\"out\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

std::string InstanceInterfaceXml() {
  return "  <interface name=\"" + std::string(kInstanceInterface) +
         "\">\n"
         "    <method name=\"Release\">\n"
         "      <annotation name=\"Quorlex.CanWait\" value=\"true\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

std::string TypeLibraryXml(const std::vector<Member>& members) {
  const auto offeredOn = [](const std::string& what) { return "  <!-- " + what + " -->\n"; };
  return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
         "<!-- Quorlex Dynamometer -->\n"
         "<node>\n" +
         offeredOn(std::string(kFactoryInterface) + " on " + kFactoryPath) + FactoryInterfaceXml() +
         offeredOn(std::string(kInstanceInterface) + " and " + kMahaInterface + " on each instance, " +
                   kInstancePathPrefix + "/<n>") +
         InstanceInterfaceXml() + MahaInterfaceXml(members) +
         offeredOn(std::string(kWizardInterface) + " on " + kWizardPath) + WizardObject::InterfaceXml() + "</node>\n";
}

}  // namespace quorlex::dbus
