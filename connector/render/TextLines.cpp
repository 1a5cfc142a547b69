/*
 * Converts UTF-8 text to a string of code points, lays it out in fixed-width lines, and converts
 * the result back to UTF-8, so every width and column counts characters rather than bytes. Each
 * public primitive decodes with Chars, works on TChars through the private helpers (PadChars,
 * AlignChars, Split and the drawing tests), and encodes with Utf8 at the end. Lines are joined
 * with CR LF inside the helpers. AlignChars and WrapCentered build wrapped output by calling
 * PadChars or themselves again on the remainder.
 */
#include "connector/render/TextLines.h"

#include <algorithm>
#include <vector>

#include "common/Utf8.h"

namespace rivonex::render {

namespace {

using TChars = std::u32string;

// How far a wrapped pair is held back from the right edge. AlignChars wraps text at width minus
// this, and a wrapped right-hand text is indented by it.
constexpr size_t kWrapIndent = 6;

// Texts here are valid UTF-8 (values pass PrintableValue first); a stray byte reads as "?".
TChars Chars(std::string_view AText) {
  // Reserving the byte count is enough because no text has more code points than bytes.
  TChars Result;
  Result.reserve(AText.size());
  while (!AText.empty()) {
    const common::TUtf8Char Char = common::NextUtf8Char(AText);
    Result.push_back(Char.Valid ? Char.Code : U'?');
    // NextUtf8Char gives the length of the sequence, valid or not, so the loop moves on to the
    // next character either way.
    AText.remove_prefix(Char.Length);
  }
  return Result;
}

// Encodes one code point in one to four bytes depending on its range. For example, U+0456 is below
// 0x800, so it becomes 0xC0|0x11 = 0xD1 followed by 0x80|0x16 = 0x96.
void AppendUtf8(std::string& AOut, char32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xC0 | (ACode >> 6));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xE0 | (ACode >> 12));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (ACode >> 18));
    AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

std::string Utf8(const TChars& AText) {
  std::string Result;
  // Twice the code-point count is only a starting size; the string still grows for three- and
  // four-byte characters.
  Result.reserve(AText.size() * 2);
  for (char32_t Code : AText) AppendUtf8(Result, Code);
  return Result;
}

// With a width of 10 and a fill of space, a 14-character text becomes 10 characters, CR LF, then 4
// characters and 6 fill characters. A 7-character text that is centred has a gap of 3, so it gets
// 2 fill characters on the left and 1 on the right. A width of 0 leaves the text as it is.
TChars PadChars(const TChars& AText, size_t AWidth, bool ACentre, char32_t AFill) {
  if (AWidth == 0) return AText;
  if (AText.size() > AWidth) {
    TChars Result;
    for (size_t At = 0; At < AText.size(); At += AWidth) {
      if (At > 0) Result += U"\r\n";
      Result += AText.substr(At, AWidth);
    }
    const size_t Last = AText.size() % AWidth;
    // A text that is an exact multiple of the width has a full last piece, so it gets no fill.
    if (Last > 0) Result.append(AWidth - Last, AFill);
    return Result;
  }
  const size_t Gap = AWidth - AText.size();
  if (!ACentre) return AText + TChars(Gap, AFill);
  return TChars(Gap / 2 + Gap % 2, AFill) + AText + TChars(Gap / 2, AFill);
}

// What follows the first ACount characters of AText.
TChars After(const TChars& AText, size_t ACount) { return ACount < AText.size() ? AText.substr(ACount) : TChars(); }

// Example at width 32, where Wrap is 26: a 40-character left text and the right text "12.00" do
// not fit in 32 characters. The first 26 left characters form a line. The recursive call then fits
// the remaining 14 characters, 13 spaces and "12.00". Each call replaces only the first
// backslash-n pair of the text it receives.
TChars AlignChars(TChars ALeft, const TChars& ARight, size_t AWidth) {
  const size_t Wrap = AWidth > kWrapIndent ? AWidth - kWrapIndent : 1;
  if (const size_t Pair = ALeft.find(U"\\n"); Pair != TChars::npos && Pair + 1 <= Wrap)
    ALeft.replace(Pair, 2, TChars(Wrap - Pair, U' '));
  if (ALeft.size() + ARight.size() <= AWidth) return ALeft + TChars(AWidth - ALeft.size() - ARight.size(), U' ') + ARight;
  // A right text with no left text beside it is cut into pieces of Wrap characters, each indented
  // by kWrapIndent spaces, until the remainder fits.
  if (ALeft.empty())
    return TChars(kWrapIndent, U' ') + ARight.substr(0, Wrap) + U"\r\n" + AlignChars({}, After(ARight, Wrap), AWidth);
  return ALeft.substr(0, Wrap) + U"\r\n" + AlignChars(After(ALeft, Wrap), ARight, AWidth);
}

bool IsBlank(char32_t ACode) { return ACode == U' ' || ACode == U'\t'; }

TChars TrimChars(const TChars& AText) {
  size_t First = 0, Last = AText.size();
  while (First < Last && IsBlank(AText[First])) ++First;
  while (Last > First && IsBlank(AText[Last - 1])) --Last;
  return AText.substr(First, Last - First);
}

// A piece counts as a drawing only if it contains at least one "#". A piece of spaces alone is not
// a drawing, so it is trimmed to nothing.
bool IsDrawing(const TChars& APiece) {
  return !APiece.empty() && APiece.find(U'#') != TChars::npos &&
         std::all_of(APiece.begin(), APiece.end(), [](char32_t C) { return C == U'#' || C == U' '; });
}

// An empty separator returns the whole text as one piece. A separator at the end of the text adds
// an empty last piece.
std::vector<TChars> Split(const TChars& AText, const TChars& ASeparator) {
  std::vector<TChars> Pieces;
  size_t Start = 0;
  for (size_t At; !ASeparator.empty() && (At = AText.find(ASeparator, Start)) != TChars::npos;
       Start = At + ASeparator.size())
    Pieces.push_back(AText.substr(Start, At - Start));
  Pieces.push_back(AText.substr(Start));
  return Pieces;
}

}  // namespace

// CR and LF are below 0x20, so they become spaces here. A value therefore cannot add a line break
// to the receipt.
std::string PrintableValue(std::string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  while (!AText.empty()) {
    const common::TUtf8Char Char = common::NextUtf8Char(AText);
    if (!Char.Valid)
      Result += '?';
    else if (Char.Code < 0x20 || Char.Code == 0x7F)
      Result += ' ';
    else
      Result.append(AText.substr(0, Char.Length));
    AText.remove_prefix(Char.Length);
  }
  return Result;
}

std::string PadText(std::string_view AText, size_t AWidth, bool ACentre, char AFill) {
  // The fill byte is cast through unsigned char, so a byte above 0x7F becomes a code point from
  // U+0080 to U+00FF rather than a negative value.
  return Utf8(PadChars(Chars(AText), AWidth, ACentre, static_cast<unsigned char>(AFill)));
}

std::string AlignPair(std::string_view ALeft, std::string_view ARight, size_t AWidth) {
  return Utf8(AlignChars(Chars(ALeft), Chars(ARight), AWidth));
}

std::string WrapCentered(std::string_view AText, size_t AWidth) {
  TChars Rest = Chars(AText);
  TChars Result;
  while (!Rest.empty()) {
    size_t Take = Rest.size();
    if (Rest.size() > AWidth) {
      // Searches back from the last index that still fits, AWidth - 1. The space is kept at the
      // end of the line, inside the centring. Example at width 10: for "hello big world" the space
      // at index 9 is found, so "hello big " is taken and "world" is centred with 3 spaces on the
      // left and 2 on the right.
      const size_t Space = Rest.rfind(U' ', AWidth > 0 ? AWidth - 1 : 0);
      // With no space to break at, exactly AWidth characters are taken. A width of 0 takes 1
      // character, so the loop always makes progress.
      Take = Space == TChars::npos ? std::max<size_t>(AWidth, 1) : Space + 1;
    }
    Result += PadChars(Rest.substr(0, Take), AWidth, true, U' ') + U"\r\n";
    Rest.erase(0, Take);
  }
  return Utf8(Result);
}

std::string CenterBlock(std::string_view AText, std::string_view ASeparator, size_t AWidth) {
  const std::vector<TChars> Pieces = Split(Chars(AText), Chars(ASeparator));
  // The shape of the drawing: the widest of its first run of lines and its leftmost "#".
  size_t DrawingWidth = 0, DrawingStart = 0;
  const auto FirstDrawing = std::find_if(Pieces.begin(), Pieces.end(), IsDrawing);
  if (FirstDrawing != Pieces.end()) {
    DrawingStart = TChars::npos;
    // Only the first run of consecutive drawing pieces is measured. Later drawing pieces are
    // padded and cut with the same numbers.
    for (auto Piece = FirstDrawing; Piece != Pieces.end() && IsDrawing(*Piece); ++Piece) {
      DrawingWidth = std::max(DrawingWidth, Piece->size());
      DrawingStart = std::min(DrawingStart, Piece->find(U'#'));
    }
  }
  TChars Result;
  for (const TChars& Piece : Pieces) {
    TChars Line = TrimChars(Piece);
    // A drawing keeps its inner spaces: it is padded on the right to the common width, and then
    // the columns left of the leftmost "#" are removed. Other pieces are simply trimmed.
    if (IsDrawing(Piece)) {
      Line = Piece;
      if (Line.size() < DrawingWidth) Line.append(DrawingWidth - Line.size(), U' ');
      Line.erase(0, std::min(DrawingStart, Line.size()));
    }
    Result += PadChars(Line, AWidth, true, U' ') + U"\r\n";
  }
  return Utf8(Result);
}

// The letters "-Н", "Н" and the empty letter get fixed labels. Any other letter is followed by
// ASuffix.
std::string TaxLabel(std::string_view ALetter, std::string_view ASuffix) {
  if (ALetter == "-Н") return "Звільнені від опод. Н";
  if (ALetter == "Н") return "БЕЗ ПДВ Н";
  if (ALetter.empty()) return "Без ПДВ";
  return std::string(ALetter) + std::string(ASuffix);
}

}  // namespace rivonex::render
