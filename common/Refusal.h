#pragma once
// An expected refusal: the text shown to the caller and its level. Checks and store operations
// return one instead of raising; only the HTTP fronts turn it into an answer's JSON.

#include <optional>
#include <string>
#include <variant>

#include "common/ConstU.h"

namespace common {

struct TRefusal {
  std::string Message;
  TTypeMessage Level = tmError;

  bool operator==(const TRefusal&) const = default;
};

// Nothing when a check passes, else why it refused.
using TCheckResult = std::optional<TRefusal>;

// A result, or the refusal that stands in its place.
template <class T>
using TRefusable = std::variant<T, TRefusal>;

}  // namespace common
