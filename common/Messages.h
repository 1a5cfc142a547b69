#pragma once
#include <string>
#include <string_view>

#include "common/ConstU.h"
#include "common/Errors.h"
#include "common/Refusal.h"

namespace common {

// {"message": text, "type": level name}: the body of every refusal and warning.
std::string MakeMessageJson(std::string_view AMessage, TTypeMessage ALevel);
std::string MakeMessageJson(const TRefusal& ARefusal);


}  // namespace common
