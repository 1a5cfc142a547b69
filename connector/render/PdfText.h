#pragma once
// The receipt text as the PDF draws it: made printable, split around the offline mode line and
// cut into lines.

#include <string>
#include <string_view>
#include <vector>

namespace rivonex::render {

// AText as valid UTF-8 without control characters: each invalid byte sequence (the longest start
// of a sequence that could still have been valid counts as one) and each control character other
// than CR, LF and TAB (C0, DEL, C1) becomes '?', and each TAB a space.
std::string PrintableText(std::string_view AText);

// Printable UTF-8 text (see PrintableText) in Windows-1251, the code page of the PDF's font: a
// character the code page lacks prints as '?'.
std::string Cp1251Text(std::string_view AText);

// The receipt's two parts around its right-aligned "офлайн" mode line.
struct TReceiptParts {
  std::string_view Upper;  // everything before the mode line
  std::string_view Lower;  // the mode line and everything after it
};

// The mode line is the first occurrence of (W - 6) spaces followed by "офлайн", where W is the
// number of characters before the first CR LF (no spaces when that is below 6 or there is no
// CR LF). Without it Upper is empty and Lower is the whole text.
TReceiptParts SplitAtModeLine(std::string_view AText);

// The lines of AText, each ended by CR LF, LF or a lone CR; a line end at the very end of the
// text opens no further line, so an empty text has no lines.
std::vector<std::string_view> TextLines(std::string_view AText);

}  // namespace rivonex::render
