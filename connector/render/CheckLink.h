#pragma once
// The tax service's check-verification link, the payload of a check's QR picture.

#include <string>

#include "common/DateTime.h"

namespace rivonex::render {

// <TAX_CHECK_HOST base>/cashregs/check/?mac=<checksum>&date=<yyyymmdd>&time=<hhnnss>&id=<fiscal id>
// &sm=<total sum>&fn=<register>, with the use date and time as the local clock showed them (24-hour)
// and every text as it stands (no URL escaping). Reads config.ini through the installed context.
std::string CheckVerificationLink(const std::string& AChecksum, common::TDateTime AUseDate,
                                  const std::string& AFiscalId, const std::string& ATotalSum,
                                  const std::string& AFPNum);

}  // namespace rivonex::render
