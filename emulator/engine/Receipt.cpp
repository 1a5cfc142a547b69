/*
 * Holds the records of the receipt being built: items, each with the pending tag code appended
 * when one is set, then the payment record, after which items are refused. Footer and tag code are
 * cleared when a receipt begins opening, is discarded, or a payment is refused.
 */
#include "emulator/engine/Receipt.h"

#include <algorithm>
#include <cctype>

namespace quedrin {

namespace {

bool IsPaymentRecord(std::string_view ARecord) {
  // Only the record's letters are lowered, so "COMP" and "comp" both count as payment records.
  constexpr std::string_view kPayment = "comp";
  return ARecord.size() >= kPayment.size() &&
         std::equal(kPayment.begin(), kPayment.end(), ARecord.begin(),
                    [](char A, char B) { return A == std::tolower(static_cast<unsigned char>(B)); });
}

bool IsBlank(std::string_view AText) {
  // Spaces and control characters count as blank, and so does an empty text, so such a tag code is
  // not appended.
  return std::all_of(AText.begin(), AText.end(), [](char C) { return static_cast<unsigned char>(C) <= ' '; });
}

// "comp" data whose two 12-character payment slots (from the 21st character) trade places.
bool SwapsPaymentSlots(std::string_view ACommand, std::string_view AData) {
  // The slots stay as sent when the second begins "00"; "COMP" never swaps.
  return ACommand == "comp" && AData.size() >= 44 && AData.substr(32, 2) != "00";
}

}  // namespace

void TReceipt::ClearTexts() {
  FFooter.clear();
  FTagCode.clear();
}

bool TReceipt::BeginOpening() {
  ClearTexts();
  if (!FOpen) return true;
  FOpen = false;
  return false;
}

bool TReceipt::AddItem(std::string_view ACommand, std::string_view AData) {
  if (!FOpen || (!FRecords.empty() && IsPaymentRecord(FRecords.back()))) return false;
  std::string Record = std::string(ACommand) + std::string(AData);
  if (!IsBlank(FTagCode)) Record += "#*" + FTagCode + "*#";
  FTagCode.clear();
  FRecords.push_back(std::move(Record));
  return true;
}

bool TReceipt::AddPayment(std::string_view ACommand, std::string_view AData) {
  if (!FOpen || FRecords.empty()) {
    ClearTexts();
    return false;
  }
  if (SwapsPaymentSlots(ACommand, AData))
    FRecords.push_back(std::string(ACommand) + std::string(AData.substr(0, 20)) + std::string(AData.substr(32, 12)) +
                       std::string(AData.substr(20, 12)));
  else
    FRecords.push_back(std::string(ACommand) + std::string(AData));
  return true;
}

void TReceipt::Discard() {
  FRecords.clear();
  FOpen = false;
  ClearTexts();
}

void TReceipt::AddFooterLine(std::string_view ALine) {
  if (!FFooter.empty()) FFooter += "\\n";
  FFooter += ALine;
}

}  // namespace quedrin
