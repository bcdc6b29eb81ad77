#include "support/log_escape.h"

#include "support/hex_text.h"

namespace quorlex {

std::string EscapedForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x" + ByteToHex2(byte);
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace quorlex
