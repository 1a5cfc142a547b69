#pragma once
// The receipt the till is building between PREP and the payment: its records (item records, then
// one payment record), the footer lines, the pending tag code and the cash rounding flag.
//
// Records hold the command and its data as the till sent them (code page 866, one byte a
// character), because their layouts count positions in those characters; the footer is UTF-8.
// A refusal changes nothing unless its description says so. Single-threaded.

#include <string>
#include <string_view>
#include <vector>

namespace quedrin {

class TReceipt {
public:
  // PREP, before the shift check: clears the footer and the tag code. False when a receipt is open
  // already; it is closed then, its records kept (a receipt opened later continues them).
  bool BeginOpening();
  // PREP after the shift check passed.
  void Open() { FOpen = true; }

  // FISC, BFIS, FICD, BFCD: records the item, with the pending tag code as "#*" + code + "*#" when
  // that is not blank, and clears the tag code. False when no receipt is open or its last record
  // is a payment.
  bool AddItem(std::string_view ACommand, std::string_view AData);
  // COMP, comp: records the payment; a "comp" whose second 12-character payment slot has a code
  // other than "00" keeps its first 44 data characters with the two slots swapped. False when no
  // receipt is open or it has no records; the footer and the tag code are cleared then.
  bool AddPayment(std::string_view ACommand, std::string_view AData);
  // CANC, and the end of every payment: no records, closed, no footer, no tag code.
  void Discard();

  void ClearFooter() { FFooter.clear(); }
  // TEXT: a line joins the footer after the two characters backslash and "n".
  void AddFooterLine(std::string_view ALine);
  void SetTagCode(std::string_view ACode) { FTagCode = ACode; }
  void SetCashRounding(bool AOn) { FCashRounding = AOn; }

  const std::vector<std::string>& Records() const { return FRecords; }
  const std::string& Footer() const { return FFooter; }
  bool CashRounding() const { return FCashRounding; }

private:
  void ClearTexts();

  std::vector<std::string> FRecords;
  bool FOpen = false;
  std::string FFooter;
  std::string FTagCode;
  bool FCashRounding = false;
};

}  // namespace quedrin
