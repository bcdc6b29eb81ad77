#pragma once

#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include <systemd/sd-bus.h>

namespace quorlex::dbus {

class BusConnection;

// The longest String argument a call may carry, in bytes (UTF-8); a longer one is
// refused, so that no text of a call's making is kept at the size the bus allows.
inline constexpr std::size_t kMaxStringBytes = 4 * 1024 * 1024;

// A method call as it came off the bus, held until it is answered. Copies share the
// message.
class BusCall {
 public:
  BusCall(BusConnection& bus, sd_bus_message* message);
  BusCall(const BusCall& other);
  BusCall& operator=(const BusCall&) = delete;
  ~BusCall();

  std::string_view Path() const { return View(sd_bus_message_get_path(message_)); }
  // Empty when the call names no interface.
  std::string_view Interface() const { return View(sd_bus_message_get_interface(message_)); }
  std::string_view Member() const { return View(sd_bus_message_get_member(message_)); }
  std::string_view Sender() const { return View(sd_bus_message_get_sender(message_)); }
  std::string_view Signature() const { return View(sd_bus_message_get_signature(message_, 1)); }
  // The sender's user, as the bus knows it; -1 when it cannot say.
  std::int64_t SenderUid() const;

  // The arguments, read once the signature has been checked. Takes the basic types and
  // variants holding one; a String longer than kMaxStringBytes is refused: returns its
  // position (0-based) instead.
  struct Read {
    QVariantList values;
    std::optional<std::size_t> tooLong;
    bool ok = true;
  };
  Read Arguments() const;

  // Answers with values, each sent as the wire code at its place in codes (see
  // AppendValue).
  void Reply(std::string_view codes, const QVariantList& values) const;
  void Fail(const char* errorName, const std::string& text) const;

 private:
  static std::string_view View(const char* s) { return s != nullptr ? std::string_view(s) : std::string_view(); }

  BusConnection& bus_;
  sd_bus_message* message_;
};

// Appends value as a value of wire code (b n i d y s o), for 'v' as a variant of its
// own type (those codes, a list of texts, a map of names to variants), for 'a' as a
// map of names to variants (a{sv}).
int AppendValue(sd_bus_message* message, char code, const QVariant& value);
// The wire signature of a value's own type; empty for a type the bus cannot carry.
std::string SignatureOf(const QVariant& value);

// A text of a call's making shortened for an error message.
std::string Shown(std::string_view text);

}  // namespace quorlex::dbus
