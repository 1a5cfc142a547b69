/*
 * Turns a Base64 receipt text and an optional Base64 PNG into the Base64 of a PDF. ReceiptPdf
 * checks the width, decodes and cleans the text, decodes the picture and, only when there is one,
 * splits the text at the mode line. It then builds a TPdfDocument in a fixed order: PDF/A setup,
 * font, the style fitted to that font's measures, the image, then the pages LayOutReceipt computes
 * from the style's line height, each drawn by DrawPage. ConvertTxtToPdf wraps this so any
 * exception becomes a warning and an empty result.
 */
#include "connector/render/PdfReceipt.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "common/ConstU.h"
#include "common/Encoding.h"
#include "common/Errors.h"
#include "common/Log.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "connector/render/FontFile.h"
#include "connector/render/PdfDocument.h"
#include "connector/render/PngImage.h"
#include "connector/render/ReceiptLayout.h"
#include "connector/render/PdfText.h"
#include "connector/store/TParam.h"

namespace rivonex::render {

namespace {

// PDF user space has 72 points to the inch and an inch is 25.4 mm, so 48 mm gives 48 × 72 / 25.4 ≈
// 136.06 pt.
constexpr double MmToPoints(double AMillimetres) { return AMillimetres * 72.0 / 25.4; }

constexpr long long kDefaultPdfWidth = 48;
constexpr long long kMinPdfWidth = 40;
constexpr long long kMaxPdfWidth = 80;
// Added after the clamp in PdfPageWidth, so the default of 48 yields a 55 mm page.
constexpr int kPageWidthAddition = 7;

// Taken from both sides when ReceiptPdf computes the text width, and the page must be wider than
// the two margins together.
constexpr double kSideMargin = MmToPoints(1.0);
constexpr double kTopBottomMargin = MmToPoints(2.5);
// The picture frame: DrawPicture fits the image inside it, and LayOutReceipt reserves the gap plus
// this height for it.
constexpr double kPictureWidth = MmToPoints(48.0);
constexpr double kPictureHeight = MmToPoints(50.0);
constexpr double kPictureGap = MmToPoints(2.0);
// 11 pixels at 96 pixels per inch.
constexpr double kFontSize = 11.0 * 72.0 / 96.0;
// A first line too wide for the page even at this size is clipped instead.
constexpr double kMinFontSize = 4.0;
// Each path goes through EmbeddableFontFile before loading; ReceiptPdf picks the bold one from the
// config parameter.
constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
constexpr const char* kAuthor = "Rivonex";
// libharu refuses longer text runs; a longer line goes on in further runs on the same baseline.
constexpr size_t kMaxRunBytes = HPDF_LIMIT_MAX_STRING_LEN;

// Re-raises a conversion error with AWhat in front, so the warning that ConvertTxtToPdf logs names
// the input that failed.
std::string DecodeBase64(std::string_view AText, const char* AWhat) {
  try {
    return common::Base64Decode(AText);
  } catch (const common::EConvertError& E) {
    throw std::runtime_error(std::string(AWhat) + ": " + E.what());
  }
}

// The font and its measures at the size the receipt is printed in.
struct TTextStyle {
  HPDF_Font Font = nullptr;
  // Starts at kFontSize; FittedStyle only lowers it.
  double Size = kFontSize;
  double Ascent = 0;
  double LineHeight = 0;
};

// The largest size up to kFontSize (but not below kMinFontSize) at which AColumns characters fit
// AWidth, with the font's natural line height. Font measures are in thousandths of the size.
TTextStyle FittedStyle(HPDF_Font AFont, size_t AColumns, double AWidth) {
  // Only Font is set here; the size and measures keep their defaults until the lines below compute
  // them.
  TTextStyle Style{AFont};
  // The width of '0' stands for every column. If either the column count or this width is zero,
  // the size stays at kFontSize.
  const double ColumnWidth = HPDF_Font_GetUnicodeWidth(AFont, '0') / 1000.0;
  // With a column width of 0.6, 40 columns and 134 pt: 134 / (40 × 0.6) ≈ 5.58 pt, inside 4..8.25,
  // so it is kept. With 20 columns the result is about 11.17, which is clamped to 8.25.
  if (AColumns > 0 && ColumnWidth > 0)
    Style.Size = std::clamp(AWidth / (double(AColumns) * ColumnWidth), kMinFontSize, kFontSize);
  Style.Ascent = HPDF_Font_GetAscent(AFont) / 1000.0 * Style.Size;
  // The font's descent is below the baseline and subtracting it adds that depth to the ascent,
  // giving the full line height at Size.
  Style.LineHeight = (HPDF_Font_GetAscent(AFont) - HPDF_Font_GetDescent(AFont)) / 1000.0 * Style.Size;
  return Style;
}

// Counts characters rather than bytes up to the first CR or LF: a Cyrillic letter takes two UTF-8
// bytes but one column.
size_t FirstLineColumns(std::string_view AText) {
  return common::Utf8Length(AText.substr(0, AText.find_first_of("\r\n")));
}

// One text run for a line, more only for a line longer than libharu takes in one.
void ShowLine(HPDF_Page APage, double ALeft, double ABaseline, std::string_view ALine) {
  // Converted to the font's single-byte code page first, so kMaxRunBytes also counts characters.
  const std::string Bytes = Cp1251Text(ALine);
  std::string_view Rest = Bytes;
  // TextOut places the first run on the baseline; ShowText carries on from where the previous run
  // ended. An empty line draws no run.
  for (bool First = true; !Rest.empty(); First = false) {
    const std::string Run(Rest.substr(0, kMaxRunBytes));
    if (First)
      HPDF_Page_TextOut(APage, HPDF_REAL(ALeft), HPDF_REAL(ABaseline), Run.c_str());
    else
      HPDF_Page_ShowText(APage, Run.c_str());
    Rest.remove_prefix(Run.size());
  }
}

// The picture scaled to fit its frame (keeping its proportions) and centred in it.
void DrawPicture(HPDF_Page APage, HPDF_Image AImage, const TPixmap& APixmap, double AFrameTop) {
  // The smaller ratio keeps the proportions. A 41 × 41 pixmap scales by min(136.06 / 41, 141.73 /
  // 41), so it fills the 48 mm width and is centred vertically with about 2.83 pt above and below.
  const double Scale = std::min(kPictureWidth / APixmap.Width, kPictureHeight / APixmap.Height);
  const double Width = APixmap.Width * Scale;
  const double Height = APixmap.Height * Scale;
  // PDF y grows upward, so the image's lower edge is the frame top less half of the frame height
  // plus the image height.
  HPDF_Page_DrawImage(APage, AImage, HPDF_REAL(kSideMargin + (kPictureWidth - Width) / 2),
                      HPDF_REAL(AFrameTop - (kPictureHeight + Height) / 2), HPDF_REAL(Width), HPDF_REAL(Height));
}

// Keeps the pixmap next to its libharu image so DrawPicture can read its size; Image stays null
// when there is no picture.
struct TPicture {
  TPixmap Pixmap;
  HPDF_Image Image = nullptr;
};

// Makes one PDF page per layout page, of the fixed width and exactly the content height plus both
// top and bottom margins.
void DrawPage(TPdfDocument& ADocument, const TLayoutPage& ALayout, double APageWidth, const TTextStyle& AStyle,
              const TPicture& APicture) {
  const HPDF_Page Page = HPDF_AddPage(ADocument.Handle());
  const double PageHeight = ALayout.ContentHeight + 2 * kTopBottomMargin;
  HPDF_Page_SetWidth(Page, HPDF_REAL(APageWidth));
  HPDF_Page_SetHeight(Page, HPDF_REAL(PageHeight));
  // Layout tops are measured down from the content top, while PDF y goes up from the bottom. Each
  // baseline is therefore the content top less the line's top less the ascent.
  const double ContentTop = PageHeight - kTopBottomMargin;
  // A text object is opened only when the page has lines; a page holding only the picture gets
  // none.
  if (!ALayout.Lines.empty()) {
    HPDF_Page_BeginText(Page);
    HPDF_Page_SetFontAndSize(Page, AStyle.Font, HPDF_REAL(AStyle.Size));
    for (const TPageLine& Line : ALayout.Lines)
      ShowLine(Page, kSideMargin, ContentTop - Line.Top - AStyle.Ascent, Line.Text);
    HPDF_Page_EndText(Page);
  }
  if (ALayout.PictureTop) DrawPicture(Page, APicture.Image, APicture.Pixmap, ContentTop - *ALayout.PictureTop);
  // One check per page: any libharu failure while drawing it raises here with the step named.
  ADocument.Check("drawing a page");
}

std::string ReceiptPdf(const std::string& ATextBase64, int APageWidthMm, const std::string& AQrBase64) {
  const double PageWidth = MmToPoints(APageWidthMm);
  // The page must leave room between the two side margins and must not exceed libharu's widest
  // page; 0 mm fails the first test.
  if (PageWidth <= 2 * kSideMargin || PageWidth > HPDF_MAX_PAGE_WIDTH)
    throw std::runtime_error("the page width of " + std::to_string(APageWidthMm) + " mm is out of range");
  // The text is cleaned before it is split and measured, so the mode-line search and the column
  // count see the same characters that are drawn.
  const std::string Text = PrintableText(DecodeBase64(ATextBase64, "receipt text"));
  const bool WithPicture = !AQrBase64.empty();
  TPicture Picture;
  if (WithPicture) Picture.Pixmap = DecodePng(DecodeBase64(AQrBase64, "QR picture"));
  // Without a picture nothing is split: the whole text is the upper part and the lower part is
  // empty.
  const TReceiptParts Parts = WithPicture ? SplitAtModeLine(Text) : TReceiptParts{Text, {}};

  TPdfDocument Document;
  Document.SetUpPdfA1b(kAuthor);
  const HPDF_Font Font =
      Document.LoadFont(EmbeddableFontFile(store::TParam::GetCheckAllFontBold() ? kBoldFont : kRegularFont).c_str());
  // The fit uses the first line of the whole text, even when a picture splits that text into two
  // parts.
  const TTextStyle Style = FittedStyle(Font, FirstLineColumns(Text), PageWidth - 2 * kSideMargin);
  if (WithPicture) Picture.Image = Document.LoadImage(Picture.Pixmap);
  // MaxPageContent is libharu's tallest page less both margins, so a full page plus its margins
  // stays within that limit.
  const TLayoutSizes Sizes{Style.LineHeight, kPictureGap, kPictureHeight, HPDF_MAX_PAGE_HEIGHT - 2 * kTopBottomMargin};
  for (const TLayoutPage& Page : LayOutReceipt(TextLines(Parts.Upper), WithPicture, TextLines(Parts.Lower), Sizes))
    DrawPage(Document, Page, PageWidth, Style, Picture);
  return Document.Save();
}

}  // namespace

// A text that is not a whole number leaves 0, which the next line treats like a missing value. For
// example, "100" gives 80 + 7 = 87 and "-5" gives 48 + 7 = 55.
int PdfPageWidth(std::string_view APdfWidth) {
  long long Width = 0;
  try {
    Width = common::TextToInt(APdfWidth);
  } catch (const common::EConvertError&) {
    // not a whole number: as if missing
  }
  if (Width <= 0) Width = kDefaultPdfWidth;
  return int(std::clamp(Width, kMinPdfWidth, kMaxPdfWidth)) + kPageWidthAddition;
}

std::string ConvertTxtToPdf(const std::string& AFPNum, const std::string& ATextBase64, int APageWidthMm,
                            const std::string& AQrBase64) {
  // Stays empty when any step throws, and the debug line then reports a length of 0.
  std::string Pdf;
  try {
    Pdf = common::Base64Text(ReceiptPdf(ATextBase64, APageWidthMm, AQrBase64));
  } catch (const std::exception& E) {
    common::Log(AFPNum, std::string("ConvertTxtToPdf: ") + E.what(), common::tmWarning);
  }
  common::Log(AFPNum, "ConvertTxtToPdf (" + std::to_string(Pdf.size()) + ")", common::tmDebug);
  return Pdf;
}

}  // namespace rivonex::render
