/*
 * Each member builds one line at FWidth with helpers from TextLines, then passes it to Line, which
 * appends it and kLineEnd.
 */
#include "connector/render/ReceiptText.h"

#include "connector/render/TextLines.h"

namespace rivonex::render {

void TReceiptText::Line(std::string_view AText) { FText.append(AText).append(kLineEnd); }

void TReceiptText::Pair(std::string_view ALeft, std::string_view ARight) { Line(AlignPair(ALeft, ARight, FWidth)); }

void TReceiptText::Centred(std::string_view AText) { Line(PadText(AText, FWidth, true)); }

void TReceiptText::Padded(std::string_view AText) { Line(PadText(AText, FWidth, false)); }

// A full-width row of dashes that separates sections.
void TReceiptText::Ruler() { Line(std::string(FWidth, '-')); }

}  // namespace rivonex::render
