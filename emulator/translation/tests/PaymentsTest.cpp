// Payments of a check from its payment record, with the cash rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Errors.h"
#include "emulator/settings/TSettings.h"
#include "emulator/translation/Payments.h"
#include "emulator/translation/tests/Records.h"

namespace {

using namespace quedrin;
using namespace quedrintest;

// Adapts DefaultPaymentName to the std::string callback that BuildPayments uses to name each code;
// the cases expect codes 2 and 3 to come out as "ІНШЕ" and code 25 with an empty name.
std::string Name(int ACode) { return std::string(DefaultPaymentName(ACode)); }

// One table row holds a raw payment record, the check total and the rounding switch fed to
// BuildPayments, and the expected items as JSON, plus the expected rounding and kept cash, all in
// kopecks.
struct TPaymentCase {
  const char* FWhat;
  std::string FRecord;
  std::int64_t FTotal;
  bool FCashRounding;
  std::string FPayments;
  std::int64_t FRounding;
  std::int64_t FCash;
};

TEST(Payments, PaymentRecordsGivePaymentsRoundingAndCash) {
  const std::string Cash = R"({"code":0,"name":"ГОТІВКА",)";
  const std::string Card = R"({"code":1,"name":"БЕЗГОТІВКОВА",)";
  // Rounding rows: 10.07 paid with 20.00 rounds the cash part up to 10.10, so the rounding is 3
  // and the change 9.90, while 10.03 goes down to 10.00 with -3. In the mixed rows the card sum is
  // taken whole and only the cash covers the rest, so 12.07 less card 5.00 leaves 7.07, rounded to
  // 7.10.
  const std::vector<TPaymentCase> Cases = {
      {"cash equal to the total, rounding off", FixedPaymentRecord(1007, 0, 0, 0, 0, 1007), 1007, false,
       "[" + Cash + R"("sum_provided":10.07,"sum":10.07,"sum_remains":0}])", 0, 1007},
      {"cash beyond the total, rounding off: change", FixedPaymentRecord(1007, 0, 0, 0, 0, 2000), 1007, false,
       "[" + Cash + R"("sum_provided":20,"sum":10.07,"sum_remains":9.93}])", 0, 1007},
      {"10.07 paid with 20.00, rounding on: 3 kopecks up", FixedPaymentRecord(1007, 0, 0, 0, 0, 2000), 1007, true,
       "[" + Cash + R"("sum_provided":20,"sum":10.1,"sum_remains":9.9}])", 3, 1010},
      {"10.03 paid with 20.00, rounding on: 3 kopecks down", FixedPaymentRecord(1003, 0, 0, 0, 0, 2000), 1003, true,
       "[" + Cash + R"("sum_provided":20,"sum":10,"sum_remains":10}])", -3, 1000},
      {"10.05 paid exactly, rounding on: nothing to round", FixedPaymentRecord(1005, 0, 0, 0, 0, 1005), 1005, true,
       "[" + Cash + R"("sum_provided":10.05,"sum":10.05,"sum_remains":0}])", 0, 1005},
      {"card 5.00 and cash 10.00 for 12.00: change from the cash", FixedPaymentRecord(1200, 0, 0, 0, 500, 1000), 1200,
       false,
       "[" + Card + R"("sum_provided":5,"sum":5,"sum_remains":0},)" + Cash +
           R"("sum_provided":10,"sum":7,"sum_remains":3}])",
       0, 700},
      {"card only: no cash changes hands", FixedPaymentRecord(1200, 0, 0, 0, 1200, 0), 1200, true,
       "[" + Card + R"("sum_provided":12,"sum":12,"sum_remains":0}])", 0, 0},
      {"COMP's amounts in the order of the codes 3, 2, 1, 0", FixedPaymentRecord(1000, 0, 300, 200, 0, 500), 1000,
       false,
       R"([{"code":3,"name":"ІНШЕ","sum_provided":3,"sum":3,"sum_remains":0},)"
       R"({"code":2,"name":"ІНШЕ","sum_provided":2,"sum":2,"sum_remains":0},)" +
           Cash + R"("sum_provided":5,"sum":5,"sum_remains":0}])",
       0, 500},
      {"comp slots: card, then cash with rounding",
       CodedPaymentRecord(1207, 0, "01" + Amount(500) + "00" + Amount(1000)), 1207, true,
       "[" + Card + R"("sum_provided":5,"sum":5,"sum_remains":0},)" + Cash +
           R"("sum_provided":10,"sum":7.1,"sum_remains":2.9}])",
       3, 710},
      {"comp slots end at an amount of zero",
       CodedPaymentRecord(1200, 0, "01" + Amount(1200) + "00" + Amount(0) + "02" + Amount(100)), 1200, false,
       "[" + Card + R"("sum_provided":12,"sum":12,"sum_remains":0}])", 0, 0},
      {"comp slots end with the record; a code without a name", CodedPaymentRecord(1200, 0, "25" + Amount(1200) + "0"),
       1200, false, R"([{"code":25,"name":"","sum_provided":12,"sum":12,"sum_remains":0}])", 0, 0},
      {"comp without slots", CodedPaymentRecord(1200, 0, ""), 1200, false, "[]", 0, 0},
  };
  for (const TPaymentCase& Case : Cases) {
    // PaymentSlots reads the record's amounts, and BuildPayments then spreads the total over them.
    const TPayments Payments = BuildPayments(PaymentSlots(Case.FRecord), Case.FTotal, Case.FCashRounding, Name);
    // The item list is compared as serialized text, so key order and number form (20 rather than
    // 20.00) are part of the expectation.
    EXPECT_EQ(common::WriteJson(Payments.FItems), Case.FPayments) << Case.FWhat;
    EXPECT_EQ(Payments.FRounding, Case.FRounding) << Case.FWhat;
    EXPECT_EQ(Payments.FCash, Case.FCash) << Case.FWhat;
  }
}

TEST(Payments, TheCheckTotalOfASaleOrAReturn) {
  // The sale total is the first amount and the return total the second; the flag picks which one
  // CheckTotal reads.
  const std::string Record = FixedPaymentRecord(1234, 5678, 0, 0, 0, 1234);
  EXPECT_EQ(CheckTotal(Record, false), 1234);
  EXPECT_EQ(CheckTotal(Record, true), 5678);
}

TEST(Payments, MalformedAmountsAndCodesRaise) {
  std::string Record = FixedPaymentRecord(1000, 0, 0, 0, 0, 1000);
  // The offset 4 skips the command, so this lands at data position 56.
  Record[4 + 55] = 'x';  // in the cash amount (data 51-60)
  EXPECT_THROW(PaymentSlots(Record), common::EConvertError);
  // This coded slot's two-character code holds a letter.
  EXPECT_THROW(PaymentSlots(CodedPaymentRecord(1000, 0, "0x" + Amount(1000))), common::EConvertError);
  EXPECT_THROW(CheckTotal("COMP00000x0000", false), common::EConvertError);
}

}  // namespace
