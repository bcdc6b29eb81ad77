#pragma once

#include <QString>
#include <QVariantList>

#include "server/dbus/member.h"

namespace quorlex::dbus {

// The arguments of a call as they came off the bus (its signature and its values),
// checked against the member's inputs and converted to the member's own types; a call
// that does not fit is refused with a message naming what was expected.
Prepared PrepareCall(const Member& member, const QString& signature, const QVariantList& arguments);

}  // namespace quorlex::dbus
