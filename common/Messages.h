#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/ConstU.h"

namespace common {

// {"message": text, "type": level name}: the body of every refusal and warning.
std::string MakeMessageJson(std::string_view AMessage, TTypeMessage ALevel);

// An operation failure carrying its user-facing (Ukrainian) text.
class EOperationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace common
