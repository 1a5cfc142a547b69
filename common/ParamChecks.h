#pragma once
// Checks of request parameters. None of them raises: a refusal returns False with a ready
// message JSON that the calling operation answers unchanged.

#include <string>
#include <string_view>

#include "common/ConstU.h"
#include "common/ParamList.h"

namespace common {

// ANames: ";"-separated; the first empty one is named in the refusal.
bool CheckRequiredParams(const TParamList& AList, std::string_view ANames, std::string& AMessageJson);
// A new list with name=value for each listed name (";"-separated, in that order) whose value is set.
TParamList SelectParams(const TParamList& AList, std::string_view ANames);
bool CheckActionType(std::string_view AActionType, TTypeOperation AOperation, std::string& AMessageJson);
bool CheckRecipient(std::string_view AChannel, std::string_view ARecipient, std::string& AMessageJson);
bool IsValidPhone(std::string_view AText);
bool IsValidEmail(std::string_view AText);

}  // namespace common
