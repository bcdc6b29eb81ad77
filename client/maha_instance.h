#pragma once

#include <QDBusConnection>
#include <QVariantList>

#include <stdexcept>
#include <string>

namespace quorlex::client {

// A failure to reach the server or a call the server refused; what() says which.
class ClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call that failed because the server this instance lives in has left the bus (it
// ended or was killed): nothing more can be asked of it.
class ServerLeft : public ClientError {
 public:
  ServerLeft() : ClientError("the Quorlex server left the bus") {}
};

// Which bus the server is on: the session bus, the system bus, or a bus address.
struct BusChoice {
  enum class Kind { Session, System, Address } kind = Kind::Session;
  std::string address;
};

// Connects to the chosen bus; throws ClientError when it cannot be reached. Needs a
// QCoreApplication.
QDBusConnection ConnectToBus(const BusChoice& choice);

// One instance of clsMahaInterface in the server, alive exactly as long as this
// object: created (CreateInstance) on construction, released on destruction.
class MahaInstance {
 public:
  explicit MahaInstance(const QDBusConnection& bus);
  ~MahaInstance();
  MahaInstance(const MahaInstance&) = delete;
  MahaInstance& operator=(const MahaInstance&) = delete;

  // Calls a member by name: the result (when there is one) followed by the
  // by-reference outputs. Throws ServerLeft when the server has gone, ClientError when
  // the call fails otherwise or the reply does not have the signature expected. A call
  // never starts a server: a new one could not hold this instance.
  QVariantList Call(const std::string& member, const QVariantList& args, bool canWait,
                    const std::string& replySignature);
  void SetProperty(const std::string& property, const QVariant& value);

  const QString& Path() const { return path_; }
  QDBusConnection& Bus() { return bus_; }
  // The server that made this instance has left the bus.
  bool ServerGone();

 private:
  QDBusConnection bus_;
  QString path_;
  // The unique bus name of the server that made the instance.
  QString owner_;
};

}  // namespace quorlex::client
