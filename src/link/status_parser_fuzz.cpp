// Any bytes as the reply to "Get Status": the parser must read nothing beyond them, and
// a rejected reply must leave the status bits as they were.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "link/reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A receive buffer never holds more than 255 bytes of a response; the copy is
  // exactly as long as the input so that any read past it is caught.
  const std::size_t count = std::min<std::size_t>(size, 255);
  auto rx = std::make_unique<std::uint8_t[]>(count);
  if (count > 0) std::memcpy(rx.get(), data, count);

  quorlex::ParserState parser;
  parser.ParsedStatusBits.fill(true);
  std::int32_t result = quorlex::ParseDyneStatusData(parser, rx.get(), static_cast<int>(count));
  if (result != 0 && result != 8) __builtin_trap();
  if ((result == 8) == parser.LastParseError.empty()) __builtin_trap();
  if (result == 8 && std::count(parser.ParsedStatusBits.begin(), parser.ParsedStatusBits.end(), true) != 16) {
    __builtin_trap();
  }
  return 0;
}
