// Any values as the arguments of any member, as the bus hands them over: of the
// member's own types, of other types, too few or too many. A call is taken exactly when
// its signature is the member's and every Single is a finite value of a Single's range;
// a call taken runs on a fresh object that no device answers, and its answer carries
// the member's out-signature.
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/process_context.h"
#include "platform/virtual/virtual_platform.h"
#include "core/update_cycle_state.h"
#include "server/cls_maha_interface.h"
#include "server/dbus/call_arguments.h"
#include "server/dbus/member_table.h"
#include "support/msg_events.h"

namespace {

using quorlex::dbus::Member;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <typename T>
  T Raw() {
    T value{};
    std::uint8_t bytes[sizeof(T)] = {};
    for (std::uint8_t& b : bytes) b = Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  // A text of UTF-16 units, any of them, lone surrogates included.
  QString Text() {
    const int length = Byte() % 40;
    QString text;
    for (int i = 0; i < length && !Empty(); ++i) text.append(QChar(Raw<char16_t>()));
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The automation types first, then types no member takes.
constexpr char kCodes[] = {'b', 'n', 'i', 'd', 'y', 's', 'u', 'x', 't', 'q', 'o', 'v', 'a'};

QVariant Value(char code, Input& in) {
  switch (code) {
    case 'b': return QVariant(in.Byte() % 2 == 1);
    case 'n': return QVariant::fromValue<short>(in.Raw<short>());
    case 'i': return QVariant::fromValue<int>(in.Raw<int>());
    case 'd': return QVariant(in.Raw<double>());
    case 'y': return QVariant::fromValue<uchar>(in.Byte());
    case 's': return QVariant(in.Text());
    case 'u': return QVariant::fromValue<uint>(in.Raw<uint>());
    case 'x': return QVariant::fromValue<qlonglong>(in.Raw<qlonglong>());
    case 't': return QVariant::fromValue<qulonglong>(in.Raw<qulonglong>());
    case 'q': return QVariant::fromValue<ushort>(in.Raw<ushort>());
    case 'o': return QVariant::fromValue(QDBusObjectPath("/Quorlex/clsMahaInterface/" + QString::number(in.Byte())));
    case 'v': return QVariant::fromValue(QDBusVariant(Value(kCodes[in.Byte() % 6], in)));
    default: return QVariant(QStringList{in.Text(), in.Text()});
  }
}

QString WireSignature(const QVariant& v) { return QString::fromLatin1(QDBusMetaType::typeToSignature(v.metaType())); }

bool IsSingle(const QVariant& v) {
  const double d = v.toDouble();
  return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
}

// A folder of the process's own for whatever a member writes beside the program,
// removed when the process ends.
struct OwnFolder {
  OwnFolder() {
    path = "/tmp/quorlex-call-fuzz-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~OwnFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

const std::string& ProgramPath() {
  static const OwnFolder folder;
  static const std::string path = folder.path + "/quorlex-server";
  return path;
}

void RunOnFreshObject(const Member& member, const quorlex::dbus::BoundCall& call) {
  quorlex::VirtualPlatform platform;
  platform.SetExecutablePath(ProgramPath());
  quorlex::ProcessContext ctx(platform);
  ctx.log.LogFilePath = "/dev/null";
  ctx.log.LoggingControl = 63;
  ctx.log.ClsCal = ctx.log.ComErr = ctx.log.MisCmd = ctx.log.DynTst = ctx.log.RawCom = ctx.log.GetVar = true;
  ctx.msgEvents = std::make_unique<quorlex::MsgEvents>(ctx.platform);
  quorlex::SetReadingsStartValues(ctx, platform.TickCount());
  quorlex::clsMahaInterface object(ctx);
  const QVariantList out = call(object);
  QString signature;
  for (const QVariant& v : out) signature += WireSignature(v);
  if (signature != QString::fromStdString(member.OutSignature())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Member> members = quorlex::dbus::MahaMemberTable();
  Input in(data, size);
  const Member& member = members[in.Raw<std::uint16_t>() % members.size()];
  const std::uint8_t mode = in.Byte();

  // 0: the member's own types; 1: any types and count; 2: the member's signature
  // claimed for values of any types (the bus never does that, the check must hold).
  QVariantList arguments;
  if (mode % 3 == 0) {
    for (const auto& arg : member.inputs) arguments.push_back(Value(arg.type, in));
  } else {
    const int count = in.Byte() % 8;
    for (int i = 0; i < count; ++i) arguments.push_back(Value(kCodes[in.Byte() % std::size(kCodes)], in));
  }
  QString signature;
  for (const QVariant& v : arguments) signature += WireSignature(v);
  if (mode % 3 == 2) signature = QString::fromStdString(member.InSignature());

  const quorlex::dbus::Prepared prepared = quorlex::dbus::PrepareCall(member, signature.toStdString(), arguments);
  if (prepared.call.operator bool() == !prepared.error.empty()) __builtin_trap();
  if (!prepared.call && prepared.error.find(member.name) == std::string::npos) __builtin_trap();
  if (arguments.size() != static_cast<qsizetype>(member.inputs.size()) && prepared.call) __builtin_trap();
  if (mode % 3 == 2) return 0;

  bool fits = signature == QString::fromStdString(member.InSignature());
  for (qsizetype k = 0; fits && k < arguments.size(); ++k) {
    if (member.inputs[k].type == 'd') fits = IsSingle(arguments[k]);
  }
  if (fits != prepared.call.operator bool()) __builtin_trap();
  if (prepared.call) RunOnFreshObject(member, prepared.call);
  return 0;
}
