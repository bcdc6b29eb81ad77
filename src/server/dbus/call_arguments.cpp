#include "server/dbus/call_arguments.h"

namespace quorlex::dbus {

Prepared PrepareCall(const Member& member, const QString& signature, const QVariantList& arguments) {
  const QString expected = QString::fromStdString(member.InSignature());
  // The values are counted too: the conversion reads one value per input.
  if (signature != expected || arguments.size() != static_cast<qsizetype>(member.inputs.size())) {
    return {{}, member.name + " takes arguments (" + expected.toStdString() + "), got (" + signature.toStdString() + ")"};
  }
  return member.prepare(arguments);
}

}  // namespace quorlex::dbus
