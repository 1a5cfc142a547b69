#pragma once
// The register's local reports, answered from the store without the cloud service: the X report,
// the data of a Z report (sent with the Z report as xreport and archived), and the one-day
// periodic report from the Z report archive. The X and periodic reports carry their print forms
// (text_print, pdf) rendered from the report data.
//
// Contracts: any thread. A report reads the store statement by statement, not as one snapshot:
// an operation recorded while it runs may show in some of its members only.

#include <string>

#include "common/ParamList.h"
#include "common/Refusal.h"

namespace rivonex::engine {

using common::TParamList;
using common::TRefusable;

// The X report answer for num_fiscal of the request. Reads api_token, include_checks and the
// print options (no_text_print, no_pdf, print_width, pdf_width) and appends xreport (base64 of the
// report so far) to AParams for the print forms. Never raises:
// a failure is a refusal at tmError, and the answer or refusal is logged at tmDebug after "X".
TRefusable<std::string> XReportAnswer(TParamList& AParams);

// The Z report data of the register, taken just before its shift is closed. Never raises; the
// answer or refusal is logged as with the X report, after "Z".
TRefusable<std::string> ZReportData(const std::string& AFPNum);

// The periodic report of ADate ("dd.mm.yyyy") added up from the register's archived Z reports of
// that date, in archiving order; "{}" when none is archived. Reads extended (append the archived
// checks lists) and the print options, and appends xreport to AParams; its text_print is always
// there. Raises when a statement fails or an archived
// report's number does not convert; an archived report that is no JSON object is skipped.
std::string ArchivedZReport(const std::string& AFPNum, const std::string& ADate, TParamList& AParams);

}  // namespace rivonex::engine
