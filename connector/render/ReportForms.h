#pragma once
// The bodies of the X, Z and periodic reports, written from the report data that travels in the
// request as "xreport" (Base64 of its JSON).

#include "common/ConstU.h"
#include "common/ParamList.h"
#include "connector/render/ReceiptText.h"

namespace rivonex::render {

// AType: toSession (the Z report), toXReport or toZReportPer. Data that is no JSON object prints
// a note instead. Raises EConvertError for an amount that is no number.
void WriteReportBody(TReceiptText& AOut, common::TTypeOperation AType, const common::TParamList& AParams);

}  // namespace rivonex::render
