#pragma once
// The value of an argument or result of a late-bound component call, with the conversions the
// callers rely on (as automation converts them): an integer given where a text is declared
// arrives as its decimal digits, a text given where a number is declared is parsed, a fraction
// given where an integer is declared is rounded half to even, and nothing converts to empty.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A call that cannot be made: unknown member, wrong number of arguments, a value that does not
// convert. The texts are the automation errors' own ("Type mismatch.", ...).
class EDispatchError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TVariant {
public:
  TVariant() = default;
  TVariant(int AValue) : FValue(std::int64_t(AValue)) {}
  TVariant(std::int64_t AValue) : FValue(AValue) {}
  TVariant(double AValue) : FValue(AValue) {}
  TVariant(std::string AValue) : FValue(std::move(AValue)) {}
  TVariant(const char* AValue) : FValue(std::string(AValue)) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(FValue); }

  // Raise EDispatchError "Type mismatch." for a text that is no number and "Overflow." for a value
  // outside the target type.
  std::int64_t AsInteger() const;
  double AsDouble() const;
  // Texts are UTF-8. A double is written in its shortest exact form with ".".
  std::string AsString() const;

  // AsInteger narrowed to T ("Overflow." outside T's range).
  template <typename T>
  T As() const {
    const std::int64_t Value = AsInteger();
    if (Value < std::int64_t(std::numeric_limits<T>::min()) || Value > std::int64_t(std::numeric_limits<T>::max()))
      throw EDispatchError("Overflow.");
    return static_cast<T>(Value);
  }

private:
  std::variant<std::monostate, std::int64_t, double, std::string> FValue;
};

using TArguments = std::vector<TVariant>;

}  // namespace platform
