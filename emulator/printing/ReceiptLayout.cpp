#include "emulator/printing/ReceiptLayout.h"

#include <algorithm>
#include <optional>

#include "common/Text.h"
#include "common/Utf8.h"

namespace quedrin {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFooterMark = "*****";
// The connector's receipt total line, which the footer block goes before.
constexpr std::string_view kTotalPhrase = "ПІДСУМОК ЧЕКУ";
// The fiscal number line, which the QR code goes above.
constexpr std::string_view kFiscalNumberPhrase = "ФН ПРРО";
constexpr size_t kFiscalNumberReach = 7;

// The byte offset ACount characters after AFrom (the text's end when it is shorter).
size_t AdvanceChars(std::string_view AText, size_t AFrom, size_t ACount) {
  size_t At = AFrom;
  for (; At < AText.size() && ACount > 0; --ACount) At += common::NextUtf8Char(AText.substr(At)).Length;
  return At;
}

// Whether the first APhrase in AText starts within its first AReach characters.
bool StartsWithin(std::string_view AText, std::string_view APhrase, size_t AReach) {
  const size_t At = AText.find(APhrase);
  return At != std::string_view::npos && common::Utf8Length(AText.substr(0, At)) < AReach;
}

// The lines of a footer block; the last one needs no CR LF.
std::vector<std::string_view> BlockLines(std::string_view ABlock) {
  std::vector<std::string_view> Lines;
  while (!ABlock.empty()) {
    const size_t End = ABlock.find(kLineEnd);
    Lines.push_back(ABlock.substr(0, End));
    ABlock.remove_prefix(End == std::string_view::npos ? ABlock.size() : End + kLineEnd.size());
  }
  return Lines;
}

// Takes the footer block out of AText.
std::optional<std::string> CutFooterBlock(std::string& AText, int APrintWidth) {
  const size_t Mark = AText.find(kFooterMark);
  if (Mark == std::string::npos) return std::nullopt;
  const size_t LineEnd = AText.rfind(kLineEnd, Mark);
  const size_t Start = LineEnd == std::string::npos ? 0 : LineEnd + kLineEnd.size();
  // The search skips the block's own first line, a line of stars as wide as the receipt.
  const size_t Closing = AText.find(kFooterMark, AdvanceChars(AText, Start, size_t(std::max(APrintWidth, 0))));
  const size_t ClosingEnd = Closing == std::string::npos ? std::string::npos : AText.find(kLineEnd, Closing);
  const size_t End = ClosingEnd == std::string::npos ? AText.size() : ClosingEnd + kLineEnd.size();
  std::string Block = AText.substr(Start, End - Start);
  AText.erase(Start, End - Start);
  if (AText.find(kLineEnd) == std::string::npos) AText = kLineEnd;
  return Block;
}

}  // namespace

std::vector<TPrintItem> LayoutReceipt(std::string_view AText, bool AWithQrCode, int APrintWidth) {
  std::string Text(AText);
  std::optional<std::string> Footer = CutFooterBlock(Text, APrintWidth);
  // The same text in upper case, for the phrase that may come in any case; it keeps every
  // character's byte offset.
  const std::string UpperText = common::UpperText(Text);
  const size_t TotalReach = size_t(std::max(APrintWidth - 1, 0));

  std::vector<TPrintItem> Items;
  for (size_t At = 0, End; (End = Text.find(kLineEnd, At)) != std::string::npos;) {
    if (Footer && StartsWithin(std::string_view(UpperText).substr(At), kTotalPhrase, TotalReach)) {
      for (std::string_view Line : BlockLines(*Footer)) Items.push_back({pkLine, std::string(Line)});
      Footer.reset();
    }
    Items.push_back({pkLine, Text.substr(At, End - At)});
    At = End + kLineEnd.size();
    if (AWithQrCode && StartsWithin(std::string_view(Text).substr(At), kFiscalNumberPhrase, kFiscalNumberReach))
      Items.push_back({pkQrCode, {}});
  }
  return Items;
}

}  // namespace quedrin
