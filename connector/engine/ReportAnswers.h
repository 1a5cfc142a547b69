#pragma once
// The report answers the fiscal operations need from the local sales store.

#include <string>

#include "common/ParamList.h"
#include "common/Refusal.h"

namespace rivonex::engine {

// The local X report text that a Z report sends along (the register and token of AParams).
common::TRefusable<std::string> XReportForZReport(const common::TParamList& AParams);
// The answer of shift/xReport.
common::TRefusable<std::string> XReportAnswer(const common::TParamList& AParams);
// The Z report archived for the register on ADate ("dd.mm.yyyy") as the period report's answer.
common::TRefusable<std::string> ArchivedZReportAnswer(const std::string& AFPNum, const std::string& ADate);

}  // namespace rivonex::engine
