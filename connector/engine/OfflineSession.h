#pragma once
// How long a register may work offline: 36 hours from its first offline operation, 144 for a
// register that ignores the deadline; past 25 hours every look at it warns.

#include <optional>
#include <string>

#include "common/ParamList.h"

namespace rivonex::engine {

struct TOfflineSessionAge {
  bool AtLimit;
  int LimitHours;
};

// The register's offline session against its limit, none when it has no session. A session past
// 25 hours (and short of the limit) logs its warning.
std::optional<TOfflineSessionAge> CheckOfflineSessionAge(const std::string& AFPNum);

// Ends the register's offline session when nothing waits for upload and a ping (with the token of
// AParams) finds the service regarding the register as online.
void ClearOfflineSessionWhenOnline(const common::TParamList& AParams, const std::string& AFPNum);

}  // namespace rivonex::engine
