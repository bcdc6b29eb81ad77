/*
 * Sends edge-case and random D-Bus calls to the server and checks each answer against the one
 * predicted from the argument types and values. The sweeping and random methods build the
 * arguments, predict the outcome with Takes and hand the call to Send, which keeps a bounded queue
 * of unanswered calls. Harvest takes finished calls out of that queue in whatever order they
 * finish, and Check adds them to the shared counts. A call still in the queue is counted as sent
 * but not as answered, so the totals agree only after a Drain.
 */
#include "hostile_host.h"

#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "server/dbus/bus_names.h"

namespace quorlex::e2e {
namespace {

// Calls queued behind a device member wait their turn; no answer may take longer.
constexpr int kAnswerTimeoutMs = 600000;
// At most this many calls are unanswered at once; Send waits for room when the window is full.
constexpr std::size_t kWindow = 32;

// The error name Check compares with. Reply gives the empty string, which is also what Check holds
// for an answer without error.
const char* ErrorName(HostileHost::Expect expect) {
  switch (expect) {
    case HostileHost::Expect::InvalidArgs: return dbus::kInvalidArgs;
    case HostileHost::Expect::UnknownMethod: return dbus::kUnknownMethod;
    case HostileHost::Expect::UnknownObject: return dbus::kUnknownObject;
    case HostileHost::Expect::Reply: break;
  }
  return "";
}

// Exactly 1048576 UTF-16 units, the last copy of the pattern being cut to fit. The pattern has
// characters outside ASCII, which take several bytes in UTF-8, so the text is longer still on the
// bus.
QString MegabyteText() {
  QString text;
  text.reserve(1 << 20);
  const QString pattern = QString::fromUtf8("COM1 9600,N,8,1 \xc3\xa4\xe2\x82\xac;[]=\t");
  while (text.size() < (1 << 20)) text += pattern;
  text.truncate(1 << 20);
  return text;
}

// The D-Bus code for the Qt types used here. Anything else gives '?', which equals none of the six
// codes, so Takes refuses it.
char WireCode(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Bool: return 'b';
    case QMetaType::Short: return 'n';
    case QMetaType::Int: return 'i';
    case QMetaType::Double: return 'd';
    case QMetaType::UChar: return 'y';
    case QMetaType::QString: return 's';
  }
  return '?';
}

}  // namespace

// Replies and errors together; equal to calls once nothing is in flight.
long HostileCounts::Answers() const {
  long answers = replies;
  for (const auto& [name, count] : errors) answers += count;
  return answers;
}

std::string HostileCounts::Table() const {
  std::ostringstream out;
  out << "calls     " << calls << "\nanswers   " << Answers() << "\nreplies   " << replies << "\n";
  for (const auto& [name, count] : errors) out << "error     " << name << " " << count << "\n";
  out << "unexpected " << unexpected << "\n";
  for (const std::string& what : firstUnexpected) out << "  " << what << "\n";
  return out.str();
}

// Values at the borders of each type. For 'd' the borders are those of float: 3.4e38 still fits,
// while 3.5e38, -1e300, NaN and the infinities do not. An unknown code gives an empty list, so a
// sweep makes no call for it.
std::vector<QVariant> EdgeValues(char type) {
  switch (type) {
    case 'd': {
      const double inf = std::numeric_limits<double>::infinity();
      return {std::nan(""), inf, -inf, 3.4e38, -3.4e38, -0.0,
              static_cast<double>(std::numeric_limits<float>::denorm_min()),
              -static_cast<double>(std::numeric_limits<float>::denorm_min()),
              std::numeric_limits<double>::denorm_min(), static_cast<double>(std::numeric_limits<float>::max()),
              3.5e38, -1e300};
    }
    case 'n': return {QVariant::fromValue<short>(-32768), QVariant::fromValue<short>(32767),
                      QVariant::fromValue<short>(0), QVariant::fromValue<short>(-1)};
    case 'i': return {QVariant::fromValue<int>(std::numeric_limits<int>::min()),
                      QVariant::fromValue<int>(std::numeric_limits<int>::max()), QVariant::fromValue<int>(0),
                      QVariant::fromValue<int>(-1)};
    case 'y': return {QVariant::fromValue<uchar>(0), QVariant::fromValue<uchar>(255)};
    case 'b': return {QVariant(false), QVariant(true)};
    case 's': {
      // Built once and shared by later calls. RandomValue picks the long text by its index 1, so
      // keep the order.
      static const QString megabyte = MegabyteText();
      return {QVariant(QString()), QVariant(megabyte)};
    }
  }
  return {};
}

// The rule for a valid argument: the exact wire type, and for a double also finite and within
// float's range. A value too small for float, such as double's smallest denormal, is still taken;
// an int for an 'n' is not, even if it would fit.
bool Takes(char type, const QVariant& value) {
  if (WireCode(value) != type) return false;
  if (type != 'd') return true;
  const double d = value.toDouble();
  return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
}

// The seed fixes the generator's sequence, so the same seed and the same order of calls repeat the
// same picks.
HostileHost::HostileHost(QDBusConnection bus, std::uint32_t seed) : bus_(std::move(bus)), random_(seed) {}

QString HostileHost::CreateInstance() {
  // Blocks and bypasses the queue, since the path is needed before anything can be sent to the
  // instance. A failure is counted as unexpected and gives an empty path.
  QDBusMessage reply = bus_.call(
      QDBusMessage::createMethodCall(dbus::kServiceName, dbus::kFactoryPath, dbus::kFactoryInterface, "CreateInstance"),
      QDBus::Block, kAnswerTimeoutMs);
  ++counts_.calls;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    ++counts_.errors[reply.errorName().toStdString()];
    ++counts_.unexpected;
    return {};
  }
  ++counts_.replies;
  return reply.arguments().at(0).value<QDBusObjectPath>().path();
}

void HostileHost::Release(const QString& path) {
  // Earlier calls must be answered before the object goes, or they could fail with an unknown
  // object. The second Drain makes sure the release is done before the caller goes on.
  Drain();
  Send(QDBusMessage::createMethodCall(dbus::kServiceName, path, dbus::kInstanceInterface, "Release"), Expect::Reply,
       "Release " + path.toStdString());
  Drain();
}

// Besides sending, builds the text that reports an unexpected answer. Strings are shown by length
// only, so a megabyte never lands in the report, and other values are cut at 24 characters: true
// and "N" read "bool true,QString[1],".
QDBusPendingCall HostileHost::Call(const QString& path, const std::string& member, const QVariantList& args, Expect expect) {
  QDBusMessage call = QDBusMessage::createMethodCall(dbus::kServiceName, path, dbus::kMahaInterface,
                                                     QString::fromStdString(member));
  call.setArguments(args);
  std::string what = member + "(";
  for (const QVariant& a : args) {
    what += a.metaType().name();
    what += a.metaType().id() == QMetaType::QString ? "[" + std::to_string(a.toString().size()) + "]"
                                                    : " " + a.toString().left(24).toStdString();
    what += ",";
  }
  return Send(call, expect, what + ") on " + path.toStdString());
}

// The first Drain keeps earlier calls from mixing with this one, the second brings in its answer.
// The local pending call shares its state with the queue's copy, so it stays usable after Harvest
// has erased that. An error or a reply without values gives an invalid QVariant.
QVariant HostileHost::Result(const QString& path, const std::string& member, const QVariantList& args) {
  Drain();
  QDBusPendingCall pending = Call(path, member, args, Expect::Reply);
  Drain();
  const QDBusMessage answer = pending.reply();
  return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() ? answer.arguments().at(0)
                                                                                      : QVariant();
}

// Puts the value at one position and ordinary values elsewhere, so that this one alone decides the
// outcome. An index of -1 matches no position.
void HostileHost::CallWith(const QString& path, const client::MemberSignature& member, int argument,
                           const QVariant& value) {
  QVariantList args;
  bool fits = true;
  for (int k = 0; k < static_cast<int>(member.inputs.size()); ++k) {
    const char type = member.inputs[k].type;
    args.push_back(k == argument ? value : Ordinary(type));
    fits = fits && Takes(type, args.back());
  }
  Call(path, member.name, args, fits ? Expect::Reply : Expect::InvalidArgs);
}

// One argument at a time, not all combinations: a member taking a double and a bool gets 12 + 2 =
// 14 calls. A member without inputs is called once.
void HostileHost::SweepEdges(const QString& path) {
  for (const client::MemberSignature& member : client::MahaMemberSignatures()) {
    if (member.inputs.empty()) CallWith(path, member, -1, {});
    for (int k = 0; k < static_cast<int>(member.inputs.size()); ++k) {
      for (const QVariant& value : EdgeValues(member.inputs[k].type)) CallWith(path, member, k, value);
    }
  }
}

void HostileHost::RandomCalls(const QString& path, int count, bool noInstance) {
  const auto& members = client::MahaMemberSignatures();
  static constexpr char kTypes[] = {'b', 'n', 'i', 'd', 'y', 's'};
  for (int i = 0; i < count; ++i) {
    const client::MemberSignature& member = members[random_() % members.size()];
    // Of 20 draws, 14 use the right types, 2 a wrong number of arguments, 3 types at random and 1
    // goes to SendOther.
    const unsigned kind = random_() % 20;
    QVariantList args;
    if (kind < 14) {  // the member's types, random values
      for (const auto& arg : member.inputs) args.push_back(RandomValue(arg.type));
    } else if (kind < 16) {  // one argument too many or too few
      for (const auto& arg : member.inputs) args.push_back(RandomValue(arg.type));
      // An empty list has nothing to remove, so a member without inputs gets an extra argument
      // every time.
      if (!args.isEmpty() && random_() % 2 == 0) {
        args.removeLast();
      } else {
        args.push_back(RandomValue(kTypes[random_() % std::size(kTypes)]));
      }
    } else if (kind < 19) {  // any types
      const int n = static_cast<int>(random_() % 6);
      for (int k = 0; k < n; ++k) args.push_back(RandomValue(kTypes[random_() % std::size(kTypes)]));
    } else {
      SendOther(path, noInstance);
      continue;
    }
    // Judged from the arguments themselves, not from the kind drawn: random types can match by
    // chance, and right types can carry a NaN. The count is compared first, which keeps the index
    // into inputs in range.
    bool fits = args.size() == static_cast<qsizetype>(member.inputs.size());
    for (qsizetype k = 0; fits && k < args.size(); ++k) fits = Takes(member.inputs[k].type, args[k]);
    // Without an instance, the unknown object outranks whatever is wrong with the arguments.
    Call(path, member.name, args, noInstance ? Expect::UnknownObject : fits ? Expect::Reply : Expect::InvalidArgs);
  }
}

void HostileHost::SendOther(const QString& path, bool noInstance) {
  const unsigned pick = random_() % 3;
  if (pick == 0) {  // a name no member has
    // The leading letters keep the name valid for D-Bus, where a member name may not start with a
    // digit, as a base 36 number can.
    Call(path, "No" + QString::number(random_(), 36).toStdString(), {}, noInstance ? Expect::UnknownObject : Expect::UnknownMethod);
    return;
  }
  if (pick == 1) {
    Send(QDBusMessage::createMethodCall(dbus::kServiceName, path, dbus::kIntrospectable, "Introspect"),
         noInstance ? Expect::UnknownObject : Expect::Reply, "Introspect on " + path.toStdString());
    return;
  }
  // The one property let, with a value of any type.
  static constexpr char kTypes[] = {'b', 'n', 'i', 'd', 'y', 's'};
  const QVariant value = RandomValue(kTypes[random_() % std::size(kTypes)]);
  QDBusMessage set = QDBusMessage::createMethodCall(dbus::kServiceName, path, dbus::kProperties, "Set");
  // The QDBusVariant wrapper sends the value as a variant, as Set demands; the type inside can
  // then be wrong without changing the call's own signature.
  set.setArguments({QString(dbus::kMahaInterface), QString("AutoUpdateEnabled"), QVariant::fromValue(QDBusVariant(value))});
  Send(set, noInstance ? Expect::UnknownObject : Takes('b', value) ? Expect::Reply : Expect::InvalidArgs,
       std::string("Set AutoUpdateEnabled to a ") + value.metaType().name() + " on " + path.toStdString());
}

QVariant HostileHost::RandomValue(char type) {
  const unsigned pick = random_() % 8;
  switch (type) {
    case 'b': return QVariant(random_() % 2 == 0);
    // Five times in eight a small number from -1 to 10, otherwise whatever the random bits give,
    // cut to 16 bits.
    case 'n': return QVariant::fromValue<short>(static_cast<short>(pick < 5 ? static_cast<int>(random_() % 12) - 1
                                                                           : static_cast<int>(random_())));
    case 'i': return QVariant::fromValue<int>(pick < 5 ? static_cast<int>(random_() % 12) - 1
                                                       : static_cast<int>(random_()));
    case 'y': return QVariant::fromValue<uchar>(static_cast<uchar>(random_()));
    case 'd': {
      if (pick == 0) {
        const std::vector<QVariant> edges = EdgeValues('d');
        return edges[random_() % edges.size()];
      }
      if (pick == 1) {  // any bits
        // Two 32-bit draws fill a double bit by bit, so NaNs, infinities and huge values can
        // occur; memcpy does this without breaking the aliasing rules.
        const std::uint64_t bits = (static_cast<std::uint64_t>(random_()) << 32) | random_();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(d);
      }
      return QVariant(std::uniform_real_distribution<double>(-100.0, 300.0)(random_));
    }
    case 's': {
      if (random_() % 200 == 0) return EdgeValues('s')[1];
      static const char* kTexts[] = {"", "N", "E", "O", "M", "S", "x", "Quorlex.INI", "/etc/passwd", "..\\..\\x"};
      return QVariant(QString::fromUtf8(kTexts[random_() % std::size(kTexts)]));
    }
  }
  return {};
}

// Each of these passes Takes for its own type; CallWith relies on that to blame only the argument
// under test.
QVariant HostileHost::Ordinary(char type) const {
  switch (type) {
    case 'b': return QVariant(true);
    case 'n': return QVariant::fromValue<short>(1);
    case 'i': return QVariant::fromValue<int>(1);
    case 'd': return QVariant(1.0);
    case 'y': return QVariant::fromValue<uchar>(1);
    case 's': return QVariant(QString("N"));
  }
  return {};
}

// Makes room first, then sends and queues the call with its expected outcome. The closing Harvest
// does not wait; it only clears what has finished meanwhile. The returned call shares its state
// with the queued one.
QDBusPendingCall HostileHost::Send(const QDBusMessage& call, Expect expect, std::string what) {
  while (inFlight_.size() >= kWindow) Harvest(true);
  ++counts_.calls;
  QDBusPendingCall pending = bus_.asyncCall(call, kAnswerTimeoutMs);
  inFlight_.push_back({pending, expect, std::move(what)});
  Harvest(false);
  return pending;
}

void HostileHost::Drain() {
  while (!inFlight_.empty()) Harvest(true);
}

// With wait set and a queue that is not empty, at least one call leaves it, which is what ends the
// loops in Send and Drain.
void HostileHost::Harvest(bool wait) {
  // An answer is taken in by the connection's own thread; nothing wakes this one.
  if (wait && !inFlight_.empty() && std::none_of(inFlight_.begin(), inFlight_.end(), [](const InFlight& c) {
        return c.pending.isFinished();
      })) {
    // Blocks only if none has finished. New calls are added at the back, so the front is the
    // oldest.
    inFlight_.front().pending.waitForFinished();
  }
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (!it->pending.isFinished()) {
      ++it;
      continue;
    }
    Check(*it);
    // erase gives the next element, so the iterator must not be advanced as well. Check comes
    // before it because it reads the entry.
    it = inFlight_.erase(it);
  }
}

void HostileHost::Check(const InFlight& call) {
  const QDBusMessage answer = call.pending.reply();
  std::string got;
  if (answer.type() == QDBusMessage::ReplyMessage) {
    ++counts_.replies;
  } else {
    got = answer.errorName().toStdString();
    ++counts_.errors[got];
  }
  // Any mismatch counts, also a reply where an error was due; a timeout arrives as an error and is
  // counted under its name.
  if (got != ErrorName(call.expect)) {
    ++counts_.unexpected;
    // Only the first ten are described, so a run that fails everywhere keeps a short report; the
    // count goes on.
    if (counts_.firstUnexpected.size() < 10) {
      counts_.firstUnexpected.push_back(call.what + ": " + (got.empty() ? "reply" : got + " " + answer.errorMessage().toStdString()));
    }
  }
}

}  // namespace quorlex::e2e
