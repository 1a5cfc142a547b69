#pragma once
// The PDF of a document the connector renders itself, made from its text print.

#include <string>

#include "common/ConstU.h"
#include "common/ParamList.h"

namespace rivonex::render {

// The PDF of ACheck with the request AParams: from AText (its text print, ATextWidth characters
// wide) when that is the PDF's text width, else from the document rendered again at that width; the
// page width from pdf_width, with the QR picture AQrBase64 (none when empty). Base64 of the PDF, or
// empty when it cannot be made (the cause is logged).
std::string DocumentPdf(const common::TReservCheck& ACheck, const common::TParamList& AParams, int ATextWidth,
                        const std::string& AText, const std::string& AQrBase64);

}  // namespace rivonex::render
