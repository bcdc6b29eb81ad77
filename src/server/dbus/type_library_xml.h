#pragma once

#include <string>
#include <vector>

#include "server/dbus/member.h"

namespace quorlex::dbus {

// The <interface> elements, as introspection and the installed type library show them.
std::string MahaInterfaceXml(const std::vector<Member>& members);
std::string FactoryInterfaceXml();
std::string InstanceInterfaceXml();

// The type library: one document with every interface the server offers, each
// headed by a comment naming the objects that offer it.
std::string TypeLibraryXml(const std::vector<Member>& members);

}  // namespace quorlex::dbus
