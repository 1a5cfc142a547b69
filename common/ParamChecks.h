#pragma once
// Checks of request parameters. None of them raises: each returns nothing when the
// parameters pass, else the refusal that the calling operation answers.

#include <string>
#include <string_view>

#include "common/ConstU.h"
#include "common/ParamList.h"
#include "common/Refusal.h"

namespace common {

// ANames: ";"-separated; the first empty one is named in the refusal.
TCheckResult CheckRequiredParams(const TParamList& AList, std::string_view ANames);
// The refusal of CheckRequiredParams for the parameter AName.
TRefusal MissingParam(std::string_view AName);
// A new list with name=value for each listed name (";"-separated, in that order) whose value is set.
TParamList SelectParams(const TParamList& AList, std::string_view ANames);
TCheckResult CheckActionType(std::string_view AActionType, TTypeOperation AOperation);
TCheckResult CheckRecipient(std::string_view AChannel, std::string_view ARecipient);
bool IsValidPhone(std::string_view AText);
bool IsValidEmail(std::string_view AText);

}  // namespace common
