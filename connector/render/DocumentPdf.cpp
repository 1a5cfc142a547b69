/*
 * Reuses the caller's text print when its width equals the PDF width and otherwise renders again
 * at that width. An empty text gives an empty result without calling the converter.
 */
#include "connector/render/DocumentPdf.h"

#include "connector/render/PdfReceipt.h"
#include "connector/render/TextPrint.h"

namespace rivonex::render {

std::string DocumentPdf(const common::TReservCheck& ACheck, const common::TParamList& AParams, int ATextWidth,
                        const std::string& AText, const std::string& AQrBase64) {
  const int PdfWidth = GetPrintWidth(AParams, true);
  const std::string PdfText = PdfWidth == ATextWidth ? AText : CreateTextPrint(ACheck, AParams, PdfWidth);
  if (PdfText.empty()) return {};
  return ConvertTxtToPdf(ACheck.NumFp, PdfText, PdfPageWidth(AParams.Value("pdf_width")), AQrBase64);
}

}  // namespace rivonex::render
