/*
 * Wraps a libharu document. The error handler registered at creation stores the first error in the
 * object, and each step calls Check afterwards to turn a stored error into an exception naming
 * that step. Save writes the document into libharu's memory stream and copies it out as bytes.
 */
#include "connector/render/PdfDocument.h"

#include <cstdio>
#include <stdexcept>

namespace rivonex::render {

TPdfDocument::TPdfDocument() : FDoc(HPDF_New(RecordError, this)) {
  if (!FDoc) throw std::runtime_error("PDF document cannot be created");
  Check("starting the PDF document");
}

void TPdfDocument::RecordError(HPDF_STATUS AError, HPDF_STATUS ADetail, void* ADocument) noexcept {
  auto& Document = *static_cast<TPdfDocument*>(ADocument);
  // Only the first error is kept, so the report names the root cause rather than the failures that
  // followed it.
  if (Document.FError != HPDF_OK) return;
  Document.FError = AError;
  Document.FErrorDetail = ADetail;
}

void TPdfDocument::Check(std::string_view AStep) const {
  if (FError == HPDF_OK) return;
  char Code[24];
  // For example, error 4133 prints as 0x1025.
  std::snprintf(Code, sizeof Code, "0x%04lX", static_cast<unsigned long>(FError));
  throw std::runtime_error(std::string(AStep) + ": PDF error " + Code + " (detail " + std::to_string(FErrorDetail) +
                           ")");
}

void TPdfDocument::SetUpPdfA1b(const char* AAuthor) {
  HPDF_SetCompressionMode(Handle(), HPDF_COMP_ALL);
  // The XMP metadata is made from the document information as it stands at this call.
  HPDF_SetInfoAttr(Handle(), HPDF_INFO_AUTHOR, AAuthor);
  HPDF_PDFA_SetPDFAConformance(Handle(), HPDF_PDFA_1B);
  Check("setting up PDF/A-1b");
}

HPDF_Font TPdfDocument::LoadFont(const char* AFontFile) {
  // HPDF_TRUE embeds the font, read with the CP1251 encoding. If loading fails, Name is null, so
  // Font stays null and Check throws the stored error.
  const char* Name = HPDF_LoadTTFontFromFile(Handle(), AFontFile, HPDF_TRUE);
  const HPDF_Font Font = Name ? HPDF_GetFont(Handle(), Name, "CP1251") : nullptr;
  Check(std::string("loading the font ") + AFontFile);
  return Font;
}

HPDF_Image TPdfDocument::LoadImage(const TPixmap& APixmap) {
  // One 8-bit sample per channel, so Samples must hold Width × Height × 3 bytes for colour and
  // Width × Height for gray.
  const HPDF_Image Image =
      HPDF_LoadRawImageFromMem(Handle(), APixmap.Samples.data(), HPDF_UINT(APixmap.Width), HPDF_UINT(APixmap.Height),
                               APixmap.Colour ? HPDF_CS_DEVICE_RGB : HPDF_CS_DEVICE_GRAY, 8);
  Check("loading the picture");
  return Image;
}

std::string TPdfDocument::Save() {
  HPDF_SaveToStream(Handle());
  Check("writing the PDF");
  // The stream's size is known once it is saved. ResetStream rewinds it before reading, and Size
  // comes back as the number of bytes actually read.
  std::string Bytes(HPDF_GetStreamSize(Handle()), '\0');
  HPDF_UINT32 Size = HPDF_UINT32(Bytes.size());
  HPDF_ResetStream(Handle());
  HPDF_ReadFromStream(Handle(), reinterpret_cast<HPDF_BYTE*>(Bytes.data()), &Size);
  Check("reading the PDF back");
  Bytes.resize(Size);
  return Bytes;
}

}  // namespace rivonex::render
