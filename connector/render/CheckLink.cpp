/*
 * Builds the link by plain concatenation on the configured base URL: the date as yyyymmdd and the
 * time as hhnnss from AUseDate, and every other value inserted unescaped.
 */
#include "connector/render/CheckLink.h"

#include "connector/store/TParam.h"

namespace rivonex::render {

std::string CheckVerificationLink(const std::string& AChecksum, common::TDateTime AUseDate,
                                  const std::string& AFiscalId, const std::string& ATotalSum,
                                  const std::string& AFPNum) {
  return store::TParam::GetTaxCheckBaseUrl() + "/cashregs/check/?mac=" + AChecksum +
         "&date=" + common::FormatDateTime("yyyymmdd", AUseDate) +
         "&time=" + common::FormatDateTime("hhnnss", AUseDate) + "&id=" + AFiscalId + "&sm=" + ATotalSum +
         "&fn=" + AFPNum;
}

}  // namespace rivonex::render
