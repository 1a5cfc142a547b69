#pragma once
// Typed members of the control API's JSON bodies. Each reader gives nothing for an absent or null
// member and raises std::invalid_argument, naming the member, for one of another kind.

#include <optional>
#include <string>
#include <string_view>

#include "common/Json.h"

namespace sandbox {

std::optional<int> IntMember(const common::TJsonValue& AObject, std::string_view AName);
std::optional<bool> BoolMember(const common::TJsonValue& AObject, std::string_view AName);
std::optional<std::string> TextMember(const common::TJsonValue& AObject, std::string_view AName);

}  // namespace sandbox
