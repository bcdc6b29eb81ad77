#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/local_date_time.h"

namespace quorlex {

// Numbers and texts as the classic runtime produced and read them.

// Format pattern: "0" digit always written, "#" digit only when needed, "." decimal
// point, "e+00"/"e-00" exponent (the mantissa gets one integer digit per placeholder
// before the point), ";" separates the positive, negative and zero sections; a negative
// value written with its own section gets no minus sign from the number, otherwise the
// sign stands before the first placeholder. The runtime formats the value's printed
// digits, 15 significant ones for a Double and 7 for a Single, and rounds halves away
// from zero on them: 2.675 gives "2.68" with "0.00", and a Single 25.05 "25.1" with
// "##0.0". Quoted text and "\x" are literals.
std::string FormatNumber(double value, const std::string& pattern);
std::string FormatNumber(float value, const std::string& pattern);
// Integers are exact as a Double.
template <std::integral T>
std::string FormatNumber(T value, const std::string& pattern) {
  return FormatNumber(static_cast<double>(value), pattern);
}

// "True" / "False".
std::string BoolText(bool value);

// Date patterns built from yyyy, MM, dd, HH, mm, ss (also YYYYMMDD / HHMMSS). Case does
// not matter; "m"/"mm" right after an hour or before a second is the minute.
std::string FormatDate(const LocalDateTime& moment, const std::string& pattern);
// Reads "yyyy-MM-dd[ H:mm[:ss]]" and the US "M/d/yyyy[ h:mm[:ss][ AM|PM]]"; nullopt
// for anything else or for a moment that does not exist.
std::optional<LocalDateTime> ParseDate(const std::string& text);
// The moment as the classic date number: days since 1899-12-30, the time of day as
// the fraction (before that day the fraction still counts forwards: -1.25 is
// 1899-12-29 06:00).
double DateSerial(const LocalDateTime& moment);
// A moment plus whole days (calendar arithmetic).
LocalDateTime AddDays(const LocalDateTime& moment, int days);

// Conversion to the nearest integer, halves to the even neighbour; throws
// RuntimeError 6 "Overflow" outside the target range (and for NaN or infinity).
std::int16_t CInt(double value);
std::int32_t CLng(double value);
std::uint8_t CByte(double value);
// To Single: throws Overflow beyond the float range.
float CSng(double value);

// The leading-number parse: blanks, tabs and line feeds anywhere are ignored; an
// optional sign, digits, "." and fraction, exponent (E or D); anything after is ignored;
// 0 when no number starts the text, so "&H1F" and "&O17" are 0 too: neither replies
// nor settings carry radix literals. Throws Overflow for a number beyond the double
// range.
double Val(const std::string& text);

// Shortest general text of a Single (at most 7 significant digits) and of a Double
// (at most 15), as Str/CStr wrote them without the leading blank: "0.5", "-1.25",
// "1E+20", "1.5E-07".
std::string SingleText(float value);
std::string DoubleText(double value);

std::string UpperCase(std::string text);
std::string Trim(const std::string& text);

}  // namespace quorlex
