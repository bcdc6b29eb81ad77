#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quorlex {

// A run-time error of the classic language, with its number and description. Raised
// where the original raised one; caught at the boundary of each routine that has a
// location tag and reported through LogError.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(long number, std::string description)
      : std::runtime_error(description), number_(number), description_(std::move(description)) {}
  long Number() const { return number_; }
  const std::string& Description() const { return description_; }

  static RuntimeError Overflow() { return {6, "Overflow"}; }
  static RuntimeError SubscriptOutOfRange() { return {9, "Subscript out of range"}; }
  static RuntimeError DivisionByZero() { return {11, "Division by zero"}; }
  static RuntimeError TypeMismatch() { return {13, "Type mismatch"}; }

 private:
  long number_;
  std::string description_;
};

// A run-time error that a routine without a log met, with the place text its caller
// reports it under ("modMain: ScaleConvertData (104_1)").
struct RuntimeFailure {
  long Number = 0;
  std::string Description;
  std::string Place;

  static RuntimeFailure At(const RuntimeError& error, std::string place) {
    return {error.Number(), error.Description(), std::move(place)};
  }
};

}  // namespace quorlex
