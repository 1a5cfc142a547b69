#pragma once
// The fixed-width text receipt of every document the connector issues or reports itself: the
// organisation header, the body of the document's kind, and the bottom with its fiscal data,
// footer and advertising.

#include <string>

#include "common/ConstU.h"
#include "common/ParamList.h"

namespace rivonex::render {

// Characters per line: print_width (default 32, within 20..80) for the text receipt, or for the
// text of a PDF pdf_width (default 48, within 40..80) divided by 1.6. A value that is no whole
// number raises EConvertError.
int GetPrintWidth(const common::TParamList& AParams, bool AForPdf);

// The receipt of ACheck (its number, kind, date, register and mode) with the data of the
// request AParams, AWidth characters wide, as Base64 of its UTF-8 text; empty, with the cause
// logged, when the register has no organisation data or the data does not render.
std::string CreateTextPrint(const common::TReservCheck& ACheck, const common::TParamList& AParams, int AWidth);

}  // namespace rivonex::render
