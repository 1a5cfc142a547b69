#pragma once
// The PDF of a receipt: one narrow roll page with the receipt's monospaced text, optionally split
// around the QR picture of the check-verification link.

#include <string>
#include <string_view>

namespace rivonex::render {

// The page width in millimetres for a request's pdf_width: its integer value (0 when missing or
// not a whole number), 48 when that is not above 0, clamped to 40..80, plus 7; so 47 to 87.
int PdfPageWidth(std::string_view APdfWidth);

// The Base64 of a PDF/A-1b file (author "Rivonex") of the receipt text ATextBase64 (Base64 of UTF-8
// text with CR LF line ends) on pages APageWidthMm wide, or empty when it cannot be made.
//
// Without a picture (AQrBase64 empty) the page holds the whole text. With one (Base64 of a PNG), the
// text before its right-aligned "офлайн" mode line comes first, then the picture in a frame 48 mm
// wide and 50 mm high, then the rest of the text from the mode line on; a text without that line
// follows the picture whole. The text is DejaVu Sans Mono (bold when CHECK_ALL_FONT_BOLD is on),
// embedded, 11 pixels at 96 per inch or smaller so that the first line's width fits the page (down
// to 4 pt; wider lines are clipped, never wrapped); invalid UTF-8 and control characters print as
// '?' and a TAB as a space. The page is as tall as its content; content taller than the largest
// PDF page continues on further pages of the same width.
//
// Logs every failure (bad Base64, a picture that is not a PNG, a PDF error) as "ConvertTxtToPdf: "
// + reason at tmWarning and then always "ConvertTxtToPdf (<length of the result>)" at tmDebug,
// both under AFPNum. Never raises. Reads config.ini through the installed context; any thread may
// call it (each call builds its own document in memory, without temporary files).
std::string ConvertTxtToPdf(const std::string& AFPNum, const std::string& ATextBase64, int APageWidthMm,
                            const std::string& AQrBase64);

}  // namespace rivonex::render
