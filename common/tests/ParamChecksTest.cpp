/*
 * Tests the checks run on request parameters. Each check returns either nothing, when the input is
 * accepted, or a TRefusal with a message and a level. The cases fix the message texts, which
 * required name is reported first, the action types allowed for each operation, and the phone and
 * email rules chosen by delivery channel.
 */
#include <gtest/gtest.h>

#include "common/ParamChecks.h"

using namespace common;

TEST(CheckRequiredParams, NamesTheFirstMissingParameter) {
  // Names are checked in the order of the required list, and the first one absent is reported.
  EXPECT_EQ(CheckRequiredParams(TParamList{{"x", "1"}}, "action_type;sum"),
            (TRefusal{"Відсутній параметер \"action_type\"", tmError}));
  // A name present with an empty value counts as missing.
  EXPECT_EQ(CheckRequiredParams(TParamList{{"action_type", "A"}, {"sum", ""}}, "action_type;sum"),
            (TRefusal{"Відсутній параметер \"sum\"", tmError}));
  // An empty list gets its own message, whatever the required names.
  EXPECT_EQ(CheckRequiredParams(TParamList{}, "sum"), (TRefusal{"Параметри відсутні", tmError}));
  EXPECT_EQ(CheckRequiredParams(TParamList{{"sum", "1"}, {"action_type", "A"}}, "action_type;sum"), std::nullopt);
  EXPECT_EQ(MissingParam("products[1][name]"), (TRefusal{"Відсутній параметер \"products[1][name]\"", tmError}));
}

TEST(SelectParams, KeepsListedFilledNamesInTheGivenOrder) {
  const TParamList Source{{"a", "1"}, {"b", ""}, {"c", "3"}, {"d", "4"}};
  // The order follows the name list, not the source. "b" is empty and "zz" is absent, so both are
  // left out.
  EXPECT_EQ(SelectParams(Source, "d;b;a;zz").Text(), "d=4\r\na=1");
  EXPECT_TRUE(SelectParams(TParamList{}, "a").Empty());
}

TEST(CheckActionType, AcceptsTheOperationsValuesInAnyCase) {
  struct TCase {
    const char* Value;
    TTypeOperation Operation;
    bool Accepted;
  };
  // Case is ignored. toXReport accepts any value, and SERVICE_INPUT is refused for a sale.
  for (const TCase& C : {TCase{"z_sale", toSale, true}, TCase{"RETURN", toSale, true}, TCase{"SERVICE_INPUT", toSale, false},
                         TCase{"service_output", toServiceInOut, true}, TCase{"open_shift", toSession, true},
                         TCase{"Viber", toSend, true}, TCase{"x", toSend, false}, TCase{"anything", toXReport, true},
                         TCase{"cash_withdrawal", toCashWithdrawal, true}}) {
    // A default TCheckResult stands for acceptance; a refusal quotes the value as it was given.
    const TCheckResult Expected =
        C.Accepted ? TCheckResult{} : TRefusal{std::string("ACTION_TYPE \"") + C.Value + "\" некорректний", tmError};
    EXPECT_EQ(CheckActionType(C.Value, C.Operation), Expected) << C.Value;
  }
}

TEST(CheckRecipient, ChoosesPhoneOrEmailRuleByChannel) {
  EXPECT_EQ(CheckRecipient("sms", "+380501234567"), std::nullopt);
  EXPECT_EQ(CheckRecipient("EMAIL", "a@b.ua"), std::nullopt);
  // Viber takes the phone rule, so an email address is refused, at warning level only.
  EXPECT_EQ(CheckRecipient("VIBER", "a@b.ua"), (TRefusal{"Некоректний формат отримувача \"a@b.ua\" (VIBER)", tmWarning}));
}

TEST(IsValidPhone, ChecksCharactersAndLength) {
  // Digits and plus signs only, 9 to 13 characters: "050123456" has 9 and "+380501234567" has 13,
  // while 8 and 14 fail. A plus sign may stand anywhere.
  for (const char* Good : {"+380501234567", "050123456", "38050+12345"}) EXPECT_TRUE(IsValidPhone(Good)) << Good;
  for (const char* Bad : {"05012345", "+3805012345678", "050-123-45-67", ""}) EXPECT_FALSE(IsValidPhone(Bad)) << Bad;
}

TEST(IsValidEmail, FollowsTheAddressRules) {
  for (const char* Good : {"a@b.ua", "first.last+tag@shop-1.com.ua", "x_y@d.co"}) EXPECT_TRUE(IsValidEmail(Good)) << Good;
  // The domain needs a dot and a last part of at least two letters. The local part may not begin
  // or end with a dot, or hold two dots in a row. Exactly one @ is allowed, and spaces and
  // Cyrillic letters are refused.
  for (const char* Bad : {"ab.ua", "a@bc.u", "a.@b.ua", "@b.ua", ".a@b.ua", "a@@b.ua", "a..b@c.ua", "a@b.u",
                          "ім'я@b.ua", "a@b@c.ua", "a b@c.ua", "a@bua"})
    EXPECT_FALSE(IsValidEmail(Bad)) << Bad;
}
