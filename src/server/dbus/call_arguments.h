#pragma once

#include <QVariantList>

#include <string_view>

#include "server/dbus/member.h"

namespace quorlex::dbus {

// Whether a call's signature is the member's inputs, compared code by code.
bool TakesSignature(const Member& member, std::string_view signature);

// The arguments of a call as they came off the bus (its signature and its values),
// checked against the member's inputs and converted to the member's own types; a call
// that does not fit is refused with a message naming what was expected.
Prepared PrepareCall(const Member& member, std::string_view signature, const QVariantList& arguments);

}  // namespace quorlex::dbus
