#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "client/member_signature.h"

namespace quorlex::e2e {

// What a host that misbehaves saw of the server.
struct HostileCounts {
  long calls = 0;
  long replies = 0;                      // method returns
  std::map<std::string, long> errors;    // error answers by error name
  long unexpected = 0;                   // answers other than the call's rules give
  std::vector<std::string> firstUnexpected;

  long Answers() const;
  std::string Table() const;
};

// A host that calls the automation object with whatever it likes: every member, with
// arguments of the right and the wrong number and types, at the edges of their types,
// on its own, on released and on missing instances. It sends without waiting for the
// answers (a window of calls in flight) and checks each answer against what the call
// must get: a reply when the arguments fit the member, else the bus's error for it.
class HostileHost {
 public:
  HostileHost(QDBusConnection bus, std::uint32_t seed);

  QString CreateInstance();
  void Release(const QString& path);

  // The answer a call must get.
  enum class Expect { Reply, InvalidArgs, UnknownMethod, UnknownObject };

  QDBusPendingCall Call(const QString& path, const std::string& member, const QVariantList& args, Expect expect);
  // A call made once every earlier one is answered; its result, or an invalid value
  // (counted as unexpected) when the call failed.
  QVariant Result(const QString& path, const std::string& member, const QVariantList& args);
  // A call of a member as the server's own table describes it, with one argument
  // replaced by value; the expectation follows from the member's rules.
  void CallWith(const QString& path, const client::MemberSignature& member, int argument, const QVariant& value);
  // Every argument of every member at the edges of its type, the others ordinary.
  void SweepEdges(const QString& path);
  // Calls of random members: mostly with arguments of the member's types and random
  // values, else too few, too many or of other types, or other calls (see SendOther). On a
  // path that names no instance, every call must be told so.
  void RandomCalls(const QString& path, int count, bool noInstance = false);
  // Waits for every answer.
  void Drain();

  const HostileCounts& Counts() const { return counts_; }

 private:
  struct InFlight {
    QDBusPendingCall pending;
    Expect expect;
    std::string what;
  };
  QDBusPendingCall Send(const QDBusMessage& call, Expect expect, std::string what);
  // A call besides the members: a name no member has, the introspection, or the
  // property let with a value of any type.
  void SendOther(const QString& path, bool noInstance);
  void Harvest(bool wait);
  void Check(const InFlight& call);
  QVariant RandomValue(char type);
  QVariant Ordinary(char type) const;

  QDBusConnection bus_;
  std::mt19937 random_;
  std::deque<InFlight> inFlight_;
  HostileCounts counts_;
};

// The bus types of the automation types' edges: Singles (NaN, infinities, the largest
// magnitudes, -0, the smallest subnormals, beyond a Single's range), Integers, Longs
// and Bytes at their limits, Strings empty and of 1 MB.
std::vector<QVariant> EdgeValues(char type);
// Whether a value of a member's argument type is one the member takes.
bool Takes(char type, const QVariant& value);

}  // namespace quorlex::e2e
