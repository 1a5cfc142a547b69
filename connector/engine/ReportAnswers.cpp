/*
 * Each of the three report answers ignores its arguments and returns the same error refusal, so
 * none of them yields a report text.
 */
#include "connector/engine/ReportAnswers.h"

namespace rivonex::engine {

using namespace common;

namespace {
const TRefusal kNotYet{"Локальні звіти недоступні в цій версії Rivonex", tmError};
}

TRefusable<std::string> XReportForZReport(const TParamList&) { return kNotYet; }

TRefusable<std::string> XReportAnswer(const TParamList&) { return kNotYet; }

TRefusable<std::string> ArchivedZReportAnswer(const std::string&, const std::string&) { return kNotYet; }

}  // namespace rivonex::engine
