/*
 * Helpers that turn stored rows and base64 parameter lists into the fields of a TReservCheck, for
 * the reserved-number queries.
 */
#include "connector/store/StoredCheck.h"

#include "common/Encoding.h"
#include "common/Numbers.h"

namespace rivonex::store {

using namespace common;

namespace TDBConnect {

TParamList StoredParams(std::string_view ABase64) { return TParamList::FromText(Base64Decode(ABase64)); }

TDateTime LocalDateColumn(const TDbRow& ARow, std::string_view AColumn) {
  return ARow.IsNull(AColumn) ? TDateTime{} : UnixToLocal(ARow.Int(AColumn));
}

void FillCheckFromParams(const TParamList& AParams, TReservCheck& ACheck) {
  ACheck.Token = AParams.Value("api_token");
  ACheck.NumFp = AParams.Value("num_fiscal");
  ACheck.ActionType = AParams.Value("action_type");
  // TypeOperation must be set before the call, because it decides whether NumCheck and Sum are
  // read; any other type keeps only the three fields above.
  if (ACheck.TypeOperation != toSale && ACheck.TypeOperation != toServiceInOut) return;
  // An absent or empty local_number leaves NumCheck as it was.
  if (const std::string LocalNumber = AParams.Value("local_number"); !LocalNumber.empty())
    ACheck.NumCheck = TextToInt(LocalNumber);
  ACheck.Sum = TextToFloat(AParams.Value(ACheck.TypeOperation == toSale ? "total_sum" : "sum"));
}

const char* OrderDirection(bool AFirst) { return AFirst ? "ASC" : "DESC"; }

}  // namespace TDBConnect

}  // namespace rivonex::store
