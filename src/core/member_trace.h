#pragma once

#include <string>

namespace quorlex {

class ProcessContext;

inline constexpr const char* kClassName = "clsMahaInterface";

// With the ClsCal switch on: "clsMahaInterface: " + text.
void TraceMember(ProcessContext& ctx, const std::string& text);

// A member this dynamometer does not support: with ClsCal on it logs
// "clsMahaInterface: <member>(Not Implemented)".
void LogNotImplemented(ProcessContext& ctx, const std::string& member);

}  // namespace quorlex
