/*
 * Checks TReceipt as a state machine: a receipt opens in two steps, BeginOpening then Open, takes
 * items until the first payment, and closes through Discard or a second opening. Each accepted
 * item or payment is stored as its command name followed by its data, and a pending tag code goes
 * onto the next item only. Footer, tag code and the cash rounding flag live beside the records,
 * and the tests show which actions clear which of them.
 */
#include <gtest/gtest.h>

#include "emulator/engine/Receipt.h"

using namespace quedrin;

namespace {

using TRecords = std::vector<std::string>;

// BeginOpening succeeds only on a closed receipt; Open then lets items in.
TReceipt OpenReceipt() {
  TReceipt Receipt;
  EXPECT_TRUE(Receipt.BeginOpening());
  Receipt.Open();
  return Receipt;
}

}  // namespace

TEST(Receipt, ItemsNeedAnOpenReceiptWithoutPayment) {
  TReceipt Closed;
  EXPECT_FALSE(Closed.AddItem("FISC", "a"));
  EXPECT_FALSE(Closed.AddPayment("COMP", "b"));

  TReceipt Receipt = OpenReceipt();
  // Payments wait for at least one item, and after the first payment items are refused; Discard
  // empties the records and closes the receipt.
  EXPECT_FALSE(Receipt.AddPayment("COMP", "no items yet"));
  EXPECT_TRUE(Receipt.AddItem("FISC", "one"));
  EXPECT_TRUE(Receipt.AddItem("BFCD", "two"));
  EXPECT_TRUE(Receipt.AddPayment("comp", "pay"));
  EXPECT_FALSE(Receipt.AddItem("FICD", "after the payment"));
  EXPECT_EQ(Receipt.Records(), (TRecords{"FISCone", "BFCDtwo", "comppay"}));
  Receipt.Discard();
  EXPECT_TRUE(Receipt.Records().empty());
  EXPECT_FALSE(Receipt.AddItem("FISC", "closed again"));
}

TEST(Receipt, APaymentRecordInAnyLetterCaseEndsTheItems) {
  for (const char* Payment : {"COMP", "comp", "CoMp"}) {
    TReceipt Receipt = OpenReceipt();
    ASSERT_TRUE(Receipt.AddItem("FISC", "x"));
    ASSERT_TRUE(Receipt.AddPayment(Payment, "1"));
    EXPECT_FALSE(Receipt.AddItem("FISC", "y")) << Payment;
  }
}

TEST(Receipt, ASecondOpeningClosesTheReceiptButKeepsItsRecords) {
  TReceipt Receipt = OpenReceipt();
  ASSERT_TRUE(Receipt.AddItem("FISC", "kept"));
  // Opening an open receipt fails and closes it, but the records stay, so the next opening
  // continues the same list.
  EXPECT_FALSE(Receipt.BeginOpening());
  EXPECT_FALSE(Receipt.AddItem("FISC", "refused"));
  EXPECT_TRUE(Receipt.BeginOpening());
  Receipt.Open();
  ASSERT_TRUE(Receipt.AddItem("FISC", "continued"));
  EXPECT_EQ(Receipt.Records(), (TRecords{"FISCkept", "FISCcontinued"}));
}

TEST(Receipt, ATagCodeGoesWithTheNextItemOnly) {
  TReceipt Receipt = OpenReceipt();
  Receipt.SetTagCode("4820000000017");
  ASSERT_TRUE(Receipt.AddItem("FISC", "tagged"));
  ASSERT_TRUE(Receipt.AddItem("FISC", "plain"));
  // A tag of only spaces adds nothing; a real one follows the item data as #*code*#.
  Receipt.SetTagCode("  ");
  ASSERT_TRUE(Receipt.AddItem("FICD", "blank tag"));
  EXPECT_EQ(Receipt.Records(), (TRecords{"FISCtagged#*4820000000017*#", "FISCplain", "FICDblank tag"}));
}

TEST(Receipt, FooterLinesAreJoinedByBackslashN) {
  TReceipt Receipt;
  Receipt.AddFooterLine("Дякуємо");
  Receipt.AddFooterLine("");
  Receipt.AddFooterLine("за покупку");
  // Lines are joined by the two characters backslash and n, and an empty line still yields its
  // separators.
  EXPECT_EQ(Receipt.Footer(), "Дякуємо\\n\\nза покупку");
  Receipt.ClearFooter();
  Receipt.AddFooterLine("new");
  EXPECT_EQ(Receipt.Footer(), "new");
}

TEST(Receipt, OpeningCancellingAndRefusedPaymentsClearFooterAndTag) {
  const struct {
    const char* Name;
    bool Open;  // a receipt with one item is open before the action
    void (*Action)(TReceipt&);
  } kCases[] = {
      {"opening", false, [](TReceipt& R) { EXPECT_TRUE(R.BeginOpening()); }},
      {"opening an open receipt", true, [](TReceipt& R) { EXPECT_FALSE(R.BeginOpening()); }},
      {"a payment without a receipt", false, [](TReceipt& R) { EXPECT_FALSE(R.AddPayment("COMP", "x")); }},
      {"cancelling", true, [](TReceipt& R) { R.Discard(); }},
  };
  for (const auto& Case : kCases) {
    TReceipt Receipt;
    if (Case.Open) {
      Receipt = OpenReceipt();
      ASSERT_TRUE(Receipt.AddItem("FISC", "i"));
    }
    Receipt.AddFooterLine("footer");
    Receipt.SetTagCode("tag");
    Case.Action(Receipt);
    EXPECT_EQ(Receipt.Footer(), "") << Case.Name;
    Receipt.BeginOpening();
    Receipt.Open();
    ASSERT_TRUE(Receipt.AddItem("FISC", "next"));
    // No tag appears on this item, so each action also dropped the pending tag code.
    EXPECT_EQ(Receipt.Records().back(), "FISCnext") << Case.Name;
  }
}

// Lowercase comp data is 20 characters of totals, then 12-character slots of a two-digit code and
// an amount; cash 00 before card 01 swaps, card before 00 stays, and only 44 characters are kept.
// Uppercase COMP is stored as sent.
TEST(Receipt, TheSecondPaymentSlotOfACompComesFirst) {
  const std::string Totals = "0000001000" "0000000000";
  const std::string Cash = "00" "0000000500";
  const std::string Card = "01" "0000000500";
  const struct {
    const char* Name;
    std::string Command;
    std::string Data;
    std::string Record;
  } kCases[] = {
      {"second slot used", "comp", Totals + Cash + Card, "comp" + Totals + Card + Cash},
      {"only 44 characters are kept", "comp", Totals + Cash + Card + "02" "0000000001", "comp" + Totals + Card + Cash},
      {"second slot of code 00", "comp", Totals + Card + "00" "0000000500", "comp" + Totals + Card + "00" "0000000500"},
      {"one slot", "comp", Totals + Cash, "comp" + Totals + Cash},
      {"COMP keeps its data", "COMP", Totals + Cash + Card, "COMP" + Totals + Cash + Card},
  };
  for (const auto& Case : kCases) {
    TReceipt Receipt = OpenReceipt();
    ASSERT_TRUE(Receipt.AddItem("FISC", "i"));
    ASSERT_TRUE(Receipt.AddPayment(Case.Command, Case.Data));
    EXPECT_EQ(Receipt.Records().back(), Case.Record) << Case.Name;
  }
}

TEST(Receipt, CashRoundingIsKept) {
  TReceipt Receipt;
  // Cash rounding starts off and survives Discard.
  EXPECT_FALSE(Receipt.CashRounding());
  Receipt.SetCashRounding(true);
  Receipt.Discard();
  EXPECT_TRUE(Receipt.CashRounding());
}
