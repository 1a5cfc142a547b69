#pragma once
// One PDF document built in memory with libharu. libharu reports a failure to a handler that here
// only records the first one, after which libharu refuses further work on the document; callers
// Check() after each step, so a failure surfaces as an exception in our code and never unwinds
// through libharu's. The document is freed with the object on every path.

#include <hpdf.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "connector/render/PngImage.h"

namespace rivonex::render {

class TPdfDocument {
public:
  // Raises std::runtime_error when libharu cannot create a document.
  TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  HPDF_Doc Handle() const { return FDoc.get(); }
  // Raises std::runtime_error naming AStep and libharu's error when any call on the document has
  // failed so far.
  void Check(std::string_view AStep) const;

  // PDF/A-1b, AAuthor in the document information and its XMP metadata, every stream compressed.
  void SetUpPdfA1b(const char* AAuthor);
  // A TrueType font embedded with only the glyphs the document uses, addressed in Windows-1251
  // (see Cp1251Text): a single-byte font is made in a fraction of the time of a UTF-8 one and
  // needs no glyph map, and the code page holds every letter and sign of a Ukrainian receipt.
  HPDF_Font LoadFont(const char* AFontFile);
  // The pixmap as an image of 8-bit grey or RGB samples, drawn without smoothing.
  HPDF_Image LoadImage(const TPixmap& APixmap);
  // The PDF file.
  std::string Save();

private:
  static void RecordError(HPDF_STATUS AError, HPDF_STATUS ADetail, void* ADocument) noexcept;

  struct TFreeDoc {
    void operator()(HPDF_Doc ADoc) const { HPDF_Free(ADoc); }
  };

  // Before the document: libharu may report an error while it is being created.
  HPDF_STATUS FError = HPDF_OK;
  HPDF_STATUS FErrorDetail = HPDF_OK;
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, TFreeDoc> FDoc;
};

}  // namespace rivonex::render
