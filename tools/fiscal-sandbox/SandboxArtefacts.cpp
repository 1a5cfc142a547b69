/*
 * Turns a sandbox receipt into the forms the service hands out: CR LF text, a URL of the tax
 * service's check page, a QR code of that URL as a greyscale PNG (through libqrencode and libpng),
 * and a one-page PDF of the text (through libharu). The PNG and PDF paths are independent; each
 * takes a string and returns the encoded bytes, raising std::runtime_error when a library step
 * fails. The PDF page's height follows the line count, so text of any length fits one page.
 */
#include "tools/fiscal-sandbox/SandboxArtefacts.h"

#include <hpdf.h>
#include <png.h>
#include <qrencode.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/DateTime.h"

namespace sandbox {

using namespace common;

namespace {

// Debian's fonts-dejavu-core: a monospaced face with Cyrillic.
constexpr const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Each QR module becomes a 4x4 block of pixels, and the code is surrounded by a quiet zone 4
// modules wide.
constexpr int kQrModulePixels = 4;
constexpr int kQrQuietModules = 4;
constexpr float kPdfFontSize = 9;
// These sizes are in PDF points. The page height is 2 × margin plus 12 points per line.
constexpr float kPdfLineHeight = 12;
constexpr float kPdfMargin = 14;
constexpr float kPdfPageWidth = 260;  // a till roll, about 90 mm

// Each field is "name: value" ended by CR LF.
std::string Line(const std::string& ALeft, const std::string& ARight) { return ALeft + ": " + ARight + "\r\n"; }

std::string DocumentTitle(const std::string& AActionType) {
  static const std::map<std::string, std::string> kTitles{
      {"Z_SALE", "ФІСКАЛЬНИЙ ЧЕК"},          {"RETURN", "ВИДАТКОВИЙ ЧЕК"},
      {"SERVICE_INPUT", "СЛУЖБОВЕ ВНЕСЕННЯ"}, {"SERVICE_OUTPUT", "СЛУЖБОВА ВИДАЧА"},
      {"CASH_WITHDRAWAL", "ЧЕК ВИДАЧІ КОШТІВ"}, {"OPEN_SHIFT", "ВІДКРИТТЯ ЗМІНИ"},
      {"Z_REPORT", "Z-ЗВІТ"},                 {"TO_OFFLINE", "ПЕРЕХІД В ОФЛАЙН"},
      {"TO_ONLINE", "ПЕРЕХІД В ОНЛАЙН"}};
  const auto It = kTitles.find(AActionType);
  // An action type missing from the table gets a generic title instead of an error.
  return It == kTitles.end() ? "ФІСКАЛЬНИЙ ДОКУМЕНТ" : It->second;
}

// This is libpng's write callback. It appends each chunk to the std::string that WriteGreyPng
// passes as the I/O pointer.
void AppendPng(png_structp APng, png_bytep AData, png_size_t ALength) {
  static_cast<std::string*>(png_get_io_ptr(APng))->append(reinterpret_cast<const char*>(AData), ALength);
}
// There is nothing to flush, because the output is a string in memory.
void FlushPng(png_structp) {}

// libpng reports errors by longjmp, so this function keeps only trivially destructible locals.
bool WriteGreyPng(const unsigned char* APixels, int ASide, std::string* AOut) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!Png) return false;
  png_infop Info = png_create_info_struct(Png);
  // setjmp returns non-zero when libpng jumps back after an error in any later call; the
  // structures are then destroyed and false is returned.
  if (!Info || setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  png_set_write_fn(Png, AOut, AppendPng, FlushPng);
  // The image is 8-bit greyscale, one byte per pixel, so row Y starts at offset Y × ASide in
  // APixels.
  png_set_IHDR(Png, Info, png_uint_32(ASide), png_uint_32(ASide), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  for (int Y = 0; Y < ASide; ++Y) png_write_row(Png, APixels + size_t(Y) * size_t(ASide));
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return true;
}

struct TQrDeleter {
  void operator()(QRcode* A) const { QRcode_free(A); }
};
struct TPdfDeleter {
  void operator()(HPDF_Doc A) const { HPDF_Free(A); }
};

// Lines are split on LF only, so a CR stays at the end of its line. A trailing LF adds no empty
// last line, and empty text yields no lines.
std::vector<std::string> SplitLines(const std::string& AText) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < AText.size()) {
    const size_t End = AText.find('\n', Start);
    Lines.push_back(AText.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  return Lines;
}

}  // namespace

// The receipt as the service prints it: lines ended by CR LF.
std::string ReceiptText(const TReceipt& AReceipt) {
  const TCheckDraft& Check = AReceipt.Check;
  std::string Text = "ПІСОЧНИЦЯ ФІСКАЛЬНОГО СЕРВІСУ\r\n";
  Text += Line("ФН ПРРО", Check.FiscalNum);
  Text += Line("ЧЕК", AReceipt.OrderNum);
  for (const TCheckLine& Product : Check.Products) {
    Text += Product.Name + "\r\n";
    Text += "  " + Product.Amount + " x " + Product.Price + " = " + Product.Cost + "\r\n";
  }
  // The total appears only for action types that IsMoneyDocument accepts.
  if (IsMoneyDocument(Check.ActionType)) Text += Line("СУМА", Check.TotalSum);
  for (const TCheckPayment& Payment : Check.Payments) Text += Line(Payment.Name, Payment.Sum);
  // A ZNumber of 0 or less means no Z-report number is printed.
  if (AReceipt.ZNumber > 0) Text += Line("Z-звіт №", std::to_string(AReceipt.ZNumber));
  Text += Line("Гроші в касі", AReceipt.CashInBox);
  if (!Check.LocalNumber.empty()) Text += Line("Локальний номер", Check.LocalNumber);
  Text += FormatDateTime("dd.mm.yyyy hh:nn:ss", UnixToLocal(AReceipt.IssuedUnix)) + "\r\n";
  if (AReceipt.IsOffline()) Text += "ОФЛАЙН\r\n";
  Text += DocumentTitle(Check.ActionType) + "\r\n";
  return Text;
}

std::string ReceiptQrData(const TReceipt& AReceipt, const std::string& ATaxCheckBase) {
  const TDateTime Issued = UnixToLocal(AReceipt.IssuedUnix);
  // The date and time are in local time, written as yyyymmdd and hhnnss. The remaining fields are
  // appended exactly as stored in the receipt.
  return ATaxCheckBase + "/cashregs/check/?date=" + FormatDateTime("yyyymmdd", Issued) +
         "&time=" + FormatDateTime("hhnnss", Issued) + "&id=" + AReceipt.OrderNum + "&sm=" + AReceipt.Check.TotalSum +
         "&fn=" + AReceipt.Check.FiscalNum;
}

std::string QrPng(const std::string& AText) {
  // Version 0 lets libqrencode choose the smallest size that fits. 8-bit mode with case
  // sensitivity on keeps the text byte for byte.
  const std::unique_ptr<QRcode, TQrDeleter> Code(QRcode_encodeString(AText.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
  if (!Code) throw std::runtime_error("QR encoding failed");
  // Worked size: a version 1 code is 21 modules wide, so Modules = 21 + 8 = 29 and Side = 29 × 4 =
  // 116 pixels.
  const int Modules = Code->width + 2 * kQrQuietModules;
  const int Side = Modules * kQrModulePixels;
  // The image starts all white (0xFF), and dark modules are painted black below.
  std::vector<unsigned char> Pixels(size_t(Side) * size_t(Side), 0xFF);
  for (int Y = 0; Y < Code->width; ++Y)
    for (int X = 0; X < Code->width; ++X) {
      // Bit 0 of each libqrencode byte marks a dark module; the other bits are ignored.
      if (!(Code->data[Y * Code->width + X] & 1)) continue;
      for (int Dy = 0; Dy < kQrModulePixels; ++Dy) {
        // The block is painted as four rows of four pixels, shifted by the quiet zone on both
        // axes.
        const size_t Row = size_t((Y + kQrQuietModules) * kQrModulePixels + Dy) * size_t(Side);
        const size_t Column = size_t((X + kQrQuietModules) * kQrModulePixels);
        std::fill_n(Pixels.begin() + std::ptrdiff_t(Row + Column), kQrModulePixels, 0x00);
      }
    }
  std::string Png;
  if (!WriteGreyPng(Pixels.data(), Side, &Png)) throw std::runtime_error("PNG encoding failed");
  return Png;
}

std::string TextPdf(const std::string& AText) {
  // remove_pointer_t yields the struct behind the HPDF_Doc pointer type, which unique_ptr needs as
  // its element type.
  const std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, TPdfDeleter> Pdf(HPDF_New(nullptr, nullptr));
  if (!Pdf) throw std::runtime_error("PDF creation failed");
  HPDF_Doc Doc = Pdf.get();
  // Without an error handler every call only records its error; it is checked once at the end.
  HPDF_UseUTFEncodings(Doc);
  HPDF_SetCompressionMode(Doc, HPDF_COMP_ALL);
  // With HPDF_TRUE the font is embedded, so the PDF carries the face itself.
  const char* FontName = HPDF_LoadTTFontFromFile(Doc, kMonoFont, HPDF_TRUE);
  // UTF-8 encoding is available here only because HPDF_UseUTFEncodings ran first.
  const HPDF_Font Font = FontName ? HPDF_GetFont(Doc, FontName, "UTF-8") : nullptr;
  if (!Font) throw std::runtime_error(std::string("PDF font not available: ") + kMonoFont);

  const std::vector<std::string> Lines = SplitLines(AText);
  const HPDF_Page Page = HPDF_AddPage(Doc);
  HPDF_Page_SetWidth(Page, kPdfPageWidth);
  // The height fits the text exactly; for 20 lines it is 2 × 14 + 12 × 20 = 268 points.
  HPDF_Page_SetHeight(Page, 2 * kPdfMargin + kPdfLineHeight * float(Lines.size()));
  HPDF_Page_BeginText(Page);
  HPDF_Page_SetFontAndSize(Page, Font, kPdfFontSize);
  // PDF y grows upward, so the first baseline sits 14 + 9 = 23 points below the top, and each line
  // moves 12 points down.
  float Y = HPDF_Page_GetHeight(Page) - kPdfMargin - kPdfFontSize;
  for (const std::string& Text : Lines) {
    HPDF_Page_TextOut(Page, kPdfMargin, Y, Text.c_str());
    Y -= kPdfLineHeight;
  }
  HPDF_Page_EndText(Page);

  // Errors recorded by any earlier call surface here through HPDF_GetError.
  if (HPDF_SaveToStream(Doc) != HPDF_OK || HPDF_GetError(Doc) != HPDF_OK)
    throw std::runtime_error("PDF rendering failed: error " + std::to_string(HPDF_GetError(Doc)));
  // The string is sized from the stream before the stream is rewound and copied in. Size returns
  // the number of bytes actually read, which trims the string.
  std::string Bytes(HPDF_GetStreamSize(Doc), '\0');
  HPDF_UINT32 Size = HPDF_UINT32(Bytes.size());
  HPDF_ResetStream(Doc);
  const HPDF_STATUS Read = HPDF_ReadFromStream(Doc, reinterpret_cast<HPDF_BYTE*>(Bytes.data()), &Size);
  // HPDF_STREAM_EOF only means that the whole stream was read.
  if (Read != HPDF_OK && Read != HPDF_STREAM_EOF)
    throw std::runtime_error("PDF stream could not be read");
  Bytes.resize(Size);
  return Bytes;
}

}  // namespace sandbox
