/*
 * Text filters for the PDF receipt; each walks UTF-8 one sequence at a time with NextUtf8Char.
 * PrintableText runs first on the decoded receipt. SplitAtModeLine and TextLines then cut the
 * cleaned text into views, and Cp1251Text converts each line just before it is drawn. The views
 * returned by SplitAtModeLine and TextLines point into the caller's string, which must outlive
 * them.
 */
#include "connector/render/PdfText.h"

#include <algorithm>
#include <cstdint>

#include "common/Text.h"
#include "common/Utf8.h"

namespace rivonex::render {

namespace {

constexpr std::string_view kModeWord = "офлайн";
// Counts the word's characters; the literal itself takes twelve UTF-8 bytes.
constexpr size_t kModeWordLength = 6;

// C0 controls other than TAB, LF and CR, DEL, and the C1 controls (U+0080..U+009F, C2 80..C2 9F).
bool IsControl(std::string_view ASequence) {
  // A single byte is tested against C0 and DEL. A two-byte sequence is C1 when its lead byte is C2
  // and its second byte is below A0; any other sequence is not a control.
  const uint8_t Lead = uint8_t(ASequence[0]);
  if (ASequence.size() == 1) return (Lead < 0x20 && Lead != '\t' && Lead != '\n' && Lead != '\r') || Lead == 0x7F;
  return Lead == 0xC2 && uint8_t(ASequence[1]) < 0xA0;
}

// The characters of Windows-1251 from 0x80 to 0xBF (0xC0 on are А to я); U+FFFD marks the one
// byte it leaves undefined.
constexpr char16_t kCp1251Upper[64] = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021', u'\u20AC', u'\u2030',
    u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F', u'\u0452', u'\u2018', u'\u2019', u'\u201C',
    u'\u201D', u'\u2022', u'\u2013', u'\u2014', u'\uFFFD', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C',
    u'\u045B', u'\u045F', u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407', u'\u00B0', u'\u00B1',
    u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7', u'\u0451', u'\u2116', u'\u0454', u'\u00BB',
    u'\u0458', u'\u0405', u'\u0455', u'\u0457'};

// The byte of ACode in Windows-1251, '?' when the code page lacks it.
char Cp1251Byte(char32_t ACode) {
  // ASCII maps to itself, and the Cyrillic run U+0410..U+044F maps by offset, so U+0416 gives 0xC0
  // + 6 = 0xC6. Anything else is looked up in the table, whose index plus 0x80 is the byte.
  if (ACode < 0x80) return static_cast<char>(ACode);
  if (ACode >= 0x0410 && ACode <= 0x044F) return static_cast<char>(0xC0 + (ACode - 0x0410));
  const auto Found = std::find(std::begin(kCp1251Upper), std::end(kCp1251Upper), ACode);
  return Found == std::end(kCp1251Upper) ? '?' : static_cast<char>(0x80 + (Found - std::begin(kCp1251Upper)));
}

}  // namespace

std::string Cp1251Text(std::string_view AText) {
  std::string Bytes;
  // One output byte per input sequence, so the input size is an upper bound.
  Bytes.reserve(AText.size());
  while (!AText.empty()) {
    const common::TUtf8Char Char = common::NextUtf8Char(AText);
    // An invalid sequence becomes a single '?', and all Length bytes of it are skipped together.
    Bytes += Char.Valid ? Cp1251Byte(Char.Code) : '?';
    AText.remove_prefix(Char.Length);
  }
  return Bytes;
}

std::string PrintableText(std::string_view AText) {
  std::string Text;
  Text.reserve(AText.size());
  while (!AText.empty()) {
    const common::TUtf8Char Next = common::NextUtf8Char(AText);
    // Sequence covers exactly the bytes consumed, so a valid character is copied unchanged,
    // including CR and LF.
    const std::string_view Sequence = AText.substr(0, Next.Length);
    if (!Next.Valid || IsControl(Sequence))
      Text += '?';
    else if (Sequence == "\t")
      Text += ' ';
    else
      Text += Sequence;
    AText.remove_prefix(Next.Length);
  }
  return Text;
}

TReceiptParts SplitAtModeLine(std::string_view AText) {
  const size_t LineEnd = AText.find("\r\n");
  // Width is the first line's character count. For a first line of 32 characters the pattern is 26
  // spaces then the word, so it matches only where the word ends at column 32.
  const size_t Width = LineEnd == std::string_view::npos ? 0 : common::Utf8Length(AText.substr(0, LineEnd));
  const std::string ModeLine = std::string(Width > kModeWordLength ? Width - kModeWordLength : 0, ' ') +
                               std::string(kModeWord);
  const size_t Start = AText.find(ModeLine);
  // When the pattern is not found everything goes to Lower, so ReceiptPdf draws the picture first
  // and then the whole text.
  if (Start == std::string_view::npos) return {{}, AText};
  return {AText.substr(0, Start), AText.substr(Start)};
}

std::vector<std::string_view> TextLines(std::string_view AText) {
  std::vector<std::string_view> Lines;
  while (!AText.empty()) {
    // find_first_of gives npos when no line end remains, and min turns that into the end of the
    // text.
    const size_t End = std::min(AText.find_first_of("\r\n"), AText.size());
    Lines.push_back(AText.substr(0, End));
    // CR LF is one line end, while a lone CR or LF advances by one, and min keeps the step inside
    // the text. "a\r\nb\n" gives "a" and "b" with no empty third line.
    const size_t Next = AText.substr(End, 2) == "\r\n" ? End + 2 : std::min(End + 1, AText.size());
    AText.remove_prefix(Next);
  }
  return Lines;
}

}  // namespace rivonex::render
