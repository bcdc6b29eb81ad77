#include "server/dbus/call_arguments.h"

#include <algorithm>

namespace quorlex::dbus {

bool TakesSignature(const Member& member, std::string_view signature) {
  return signature.size() == member.inputs.size() &&
         std::equal(member.inputs.begin(), member.inputs.end(), signature.begin(),
                    [](const MemberArg& input, char code) { return code == input.type; });
}

Prepared PrepareCall(const Member& member, std::string_view signature, const QVariantList& arguments) {
  // Compared code by code, so that a call builds no text unless it is refused. The
  // values are counted too: the conversion reads one value per input.
  const bool matches =
      TakesSignature(member, signature) && arguments.size() == static_cast<qsizetype>(member.inputs.size());
  if (!matches) {
    return {{}, member.name + " takes arguments (" + member.InSignature() + "), got (" + std::string(signature) + ")"};
  }
  return member.prepare(arguments);
}

}  // namespace quorlex::dbus
