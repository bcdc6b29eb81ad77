#include "server/dbus/call_arguments.h"

#include <algorithm>

namespace quorlex::dbus {

Prepared PrepareCall(const Member& member, const QString& signature, const QVariantList& arguments) {
  // Compared code by code, so that a call builds no text unless it is refused. The
  // values are counted too: the conversion reads one value per input.
  const qsizetype inputs = static_cast<qsizetype>(member.inputs.size());
  const bool matches = signature.size() == inputs && arguments.size() == inputs &&
                       std::equal(member.inputs.begin(), member.inputs.end(), signature.begin(),
                                  [](const MemberArg& input, QChar code) { return code == QLatin1Char(input.type); });
  if (!matches) {
    return {{}, member.name + " takes arguments (" + member.InSignature() + "), got (" + signature.toStdString() + ")"};
  }
  return member.prepare(arguments);
}

}  // namespace quorlex::dbus
