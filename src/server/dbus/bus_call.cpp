#include "server/dbus/bus_call.h"

#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <cstring>

#include "server/dbus/bus_connection.h"

namespace quorlex::dbus {
namespace {

// One basic value of code at the read position.
int ReadBasic(sd_bus_message* m, char code, QVariant& out, bool& tooLong) {
  int r = 0;
  switch (code) {
    case 'b': {
      int v = 0;
      r = sd_bus_message_read_basic(m, 'b', &v);
      out = QVariant(v != 0);
      break;
    }
    case 'n': {
      std::int16_t v = 0;
      r = sd_bus_message_read_basic(m, 'n', &v);
      out = QVariant::fromValue<short>(v);
      break;
    }
    case 'i': {
      std::int32_t v = 0;
      r = sd_bus_message_read_basic(m, 'i', &v);
      out = QVariant::fromValue<int>(v);
      break;
    }
    case 'd': {
      double v = 0;
      r = sd_bus_message_read_basic(m, 'd', &v);
      out = QVariant(v);
      break;
    }
    case 'y': {
      std::uint8_t v = 0;
      r = sd_bus_message_read_basic(m, 'y', &v);
      out = QVariant::fromValue<uchar>(v);
      break;
    }
    case 's':
    case 'o': {
      const char* v = nullptr;
      r = sd_bus_message_read_basic(m, code, &v);
      if (r > 0) {
        const std::size_t length = std::strlen(v);
        if (length > kMaxStringBytes) {
          tooLong = true;
        } else {
          out = QVariant(QString::fromUtf8(v, static_cast<qsizetype>(length)));
        }
      }
      break;
    }
    default:
      return -EINVAL;
  }
  return r;
}

}  // namespace

BusCall::BusCall(BusConnection& bus, sd_bus_message* message) : bus_(bus), message_(sd_bus_message_ref(message)) {}

BusCall::BusCall(const BusCall& other) : bus_(other.bus_), message_(sd_bus_message_ref(other.message_)) {}

BusCall::~BusCall() { sd_bus_message_unref(message_); }

std::int64_t BusCall::SenderUid() const {
  sd_bus_creds* creds = nullptr;
  uid_t uid = 0;
  const bool known = sd_bus_query_sender_creds(message_, SD_BUS_CREDS_EUID, &creds) >= 0 &&
                     sd_bus_creds_get_euid(creds, &uid) >= 0;
  sd_bus_creds_unref(creds);
  return known ? static_cast<std::int64_t>(uid) : -1;
}

BusCall::Read BusCall::Arguments() const {
  Read read;
  sd_bus_message_rewind(message_, 1);
  const std::string_view signature = Signature();
  for (std::size_t k = 0; k < signature.size(); ++k) {
    const char code = signature[k];
    QVariant value;
    bool tooLong = false;
    int r = 0;
    if (code == 'v') {
      const char* contents = nullptr;
      r = sd_bus_message_peek_type(message_, nullptr, &contents);
      if (r > 0 && contents != nullptr && std::strlen(contents) == 1) {
        r = sd_bus_message_enter_container(message_, 'v', contents);
        if (r > 0) r = ReadBasic(message_, contents[0], value, tooLong);
        if (r > 0 && !tooLong) r = sd_bus_message_exit_container(message_);
      } else {
        // A variant of a container: no member takes one.
        r = -EINVAL;
      }
    } else {
      r = ReadBasic(message_, code, value, tooLong);
    }
    if (tooLong) {
      read.tooLong = k;
      read.ok = false;
      return read;
    }
    if (r <= 0) {
      read.ok = false;
      return read;
    }
    read.values.push_back(std::move(value));
  }
  return read;
}

void BusCall::Reply(std::string_view codes, const QVariantList& values) const {
  if (!sd_bus_message_get_expect_reply(message_)) return;
  sd_bus_message* reply = nullptr;
  if (sd_bus_message_new_method_return(message_, &reply) < 0) return;
  bool ok = true;
  for (qsizetype k = 0; ok && k < values.size() && k < static_cast<qsizetype>(codes.size()); ++k) {
    ok = AppendValue(reply, codes[static_cast<std::size_t>(k)], values.at(k)) >= 0;
  }
  if (ok) bus_.Send(reply);
  sd_bus_message_unref(reply);
}

void BusCall::Fail(const char* errorName, const std::string& text) const {
  if (!sd_bus_message_get_expect_reply(message_)) return;
  const sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(errorName, text.c_str());
  sd_bus_message* reply = nullptr;
  if (sd_bus_message_new_method_error(message_, &reply, &error) < 0) return;
  bus_.Send(reply);
  sd_bus_message_unref(reply);
}

std::string SignatureOf(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool: return "b";
    case QMetaType::Short: return "n";
    case QMetaType::Int: return "i";
    case QMetaType::Double: return "d";
    case QMetaType::UChar: return "y";
    case QMetaType::QString: return "s";
    case QMetaType::QStringList: return "as";
    case QMetaType::QVariantMap: return "a{sv}";
  }
  return {};
}

int AppendValue(sd_bus_message* m, char code, const QVariant& value) {
  switch (code) {
    case 'b': {
      const int v = value.toBool() ? 1 : 0;
      return sd_bus_message_append_basic(m, 'b', &v);
    }
    case 'n': {
      const std::int16_t v = value.value<short>();
      return sd_bus_message_append_basic(m, 'n', &v);
    }
    case 'i': {
      const std::int32_t v = value.value<int>();
      return sd_bus_message_append_basic(m, 'i', &v);
    }
    case 'd': {
      const double v = value.toDouble();
      return sd_bus_message_append_basic(m, 'd', &v);
    }
    case 'y': {
      const std::uint8_t v = value.value<uchar>();
      return sd_bus_message_append_basic(m, 'y', &v);
    }
    case 's':
    case 'o': {
      const QByteArray text = value.toString().toUtf8();
      return sd_bus_message_append_basic(m, code, text.constData());
    }
    case 'v': {
      const std::string signature = SignatureOf(value);
      if (signature.empty()) return -EINVAL;
      int r = sd_bus_message_open_container(m, 'v', signature.c_str());
      if (r < 0) return r;
      if (signature == "as") {
        r = sd_bus_message_open_container(m, 'a', "s");
        for (const QString& s : value.toStringList()) {
          if (r >= 0) r = AppendValue(m, 's', s);
        }
        if (r >= 0) r = sd_bus_message_close_container(m);
      } else if (signature == "a{sv}") {
        r = AppendValue(m, 'a', value);
      } else {
        r = AppendValue(m, signature[0], value);
      }
      return r < 0 ? r : sd_bus_message_close_container(m);
    }
    case 'a': {
      // A map of names to variants (a{sv}).
      int r = sd_bus_message_open_container(m, 'a', "{sv}");
      const QVariantMap map = value.toMap();
      for (auto it = map.begin(); r >= 0 && it != map.end(); ++it) {
        r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0) r = AppendValue(m, 's', it.key());
        if (r >= 0) r = AppendValue(m, 'v', it.value());
        if (r >= 0) r = sd_bus_message_close_container(m);
      }
      return r < 0 ? r : sd_bus_message_close_container(m);
    }
  }
  return -EINVAL;
}

std::string Shown(std::string_view text) {
  constexpr std::size_t kShown = 256;
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace quorlex::dbus
