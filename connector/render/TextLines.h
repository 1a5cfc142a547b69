#pragma once
// The line primitives of a fixed-width receipt. Widths and positions count characters (code
// points), not bytes; texts are UTF-8 and lines end with CR LF. A primitive that returns one line
// returns it without its line end, which the caller adds; wrapped pieces inside it are joined by
// CR LF.

#include <string>
#include <string_view>

namespace rivonex::render {

inline constexpr std::string_view kLineEnd = "\r\n";

// A value taken into a receipt: every byte that is no valid UTF-8 becomes "?" and every control
// character a space, so that no value can tear a line or the text.
std::string PrintableValue(std::string_view AText);

// AText in pieces of AWidth characters joined by CR LF, the last one padded with AFill to AWidth;
// a text that fits is padded to AWidth, centred (the odd fill character on the left) or on the
// right.
std::string PadText(std::string_view AText, size_t AWidth, bool ACentre, char AFill = ' ');

// ALeft at the left edge and ARight at the right edge of one line of AWidth characters. The first
// backslash-n pair of ALeft within the first AWidth - 6 characters stands for the spaces up to
// that column. Too long: the left text wraps every AWidth - 6 characters and the right one stays
// on the last line; a right text alone wraps behind six spaces.
std::string AlignPair(std::string_view ALeft, std::string_view ARight, size_t AWidth);

// AText in centred lines of at most AWidth characters, broken after the last space that fits (or
// at AWidth when there is none); each line ends with CR LF.
std::string WrapCentered(std::string_view AText, size_t AWidth);

// The pieces of AText between ASeparator, trimmed and centred, each ending with CR LF. Pieces of
// only "#" and spaces are a drawing: they are cut to the common columns of the first run of them,
// so that the drawing keeps its shape.
std::string CenterBlock(std::string_view AText, std::string_view ASeparator, size_t AWidth);

// The label of a tax letter: the exempt and no-VAT letters have names of their own.
std::string TaxLabel(std::string_view ALetter, std::string_view ASuffix);

}  // namespace rivonex::render
