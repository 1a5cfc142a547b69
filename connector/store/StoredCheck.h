#pragma once
// Reading the checks the store keeps: stored parameter lists and the fields of TReservCheck that
// come from them. Shared by the reserved-number and the shift-operation queries.

#include <string>
#include <string_view>

#include "common/ConstU.h"
#include "common/ParamList.h"
#include "connector/store/DbRow.h"

namespace rivonex::store {

using common::TDateTime;
using common::TParamList;
using common::TReservCheck;

namespace TDBConnect {

// A parameter list stored as base64 of its text; empty text gives an empty list.
TParamList StoredParams(std::string_view ABase64);
// A Unix-seconds column as local time; null gives the zero date.
TDateTime LocalDateColumn(const TDbRow& ARow, std::string_view AColumn);
// ActionType, Token and NumFp, and NumCheck and Sum when ACheck.TypeOperation is a sale or a
// service check.
void FillCheckFromParams(const TParamList& AParams, TReservCheck& ACheck);
// "ASC" for the first row of an ordering, "DESC" for the last.
const char* OrderDirection(bool AFirst);

}  // namespace TDBConnect

}  // namespace rivonex::store
