/*
 * Tests the JSON protocol's request and answer functions with no terminal involved. Requests are
 * compared byte for byte: the ping has a NUL on both sides, the other requests end in one NUL, and
 * WithoutNul strips every NUL for logging. EvaluateAnswer decides success and an error text
 * against one expected method, and AnswerMember reads values from the object it parsed.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Errors.h"
#include "payment/drivers/KalmexJsonProtocol.h"

namespace {

using namespace payment::kalmexjson;
using namespace std::string_literals;

TEST(KalmexJsonRequests, PingAndIdentifyAreSentByteForByte) {
  // The s suffix keeps the embedded NULs in the expected strings. The sizes pin them down: 32 JSON
  // characters plus 2 NULs make 34, and 68 plus 1 make 69.
  EXPECT_EQ(PingRequest(), "\0{\"method\":\"PingDevice\",\"step\":0}\0"s);
  EXPECT_EQ(PingRequest().size(), 34u);
  EXPECT_EQ(IdentifyRequest(), "{\"method\":\"ServiceMessage\",\"step\":0,\"params\":{\"msgType\":\"identify\"}}\0"s);
  EXPECT_EQ(IdentifyRequest().size(), 69u);
}

TEST(KalmexJsonRequests, PaymentsCarryTheAmountWithTwoDecimalsAndTheRrnOnlyWhenNotBlank) {
  struct TCase {
    std::string_view Method;
    double Amount;
    const char* RRN;
    const char* Params;  // what follows "params":
  };
  for (const TCase& C : {
           TCase{kPurchaseMethod, 12.5, "", R"({"discount":"","amount":"12.50","merchantId":"0"})"},
           TCase{kPurchaseMethod, 7, "", R"({"discount":"","amount":"7.00","merchantId":"0"})"},
           TCase{kPurchaseMethod, 0.1, "", R"({"discount":"","amount":"0.10","merchantId":"0"})"},
           TCase{kPurchaseMethod, -3.456, "", R"({"discount":"","amount":"-3.46","merchantId":"0"})"},
           TCase{kRefundMethod, 5, "   ", R"({"discount":"","amount":"5.00","merchantId":"0"})"},
           TCase{kRefundMethod, 5, "42", R"({"discount":"","amount":"5.00","merchantId":"0","rrn":"42"})"},
           TCase{kRefundMethod, 5, " 42 ", R"({"discount":"","amount":"5.00","merchantId":"0","rrn":" 42 "})"},
           // The line is ASCII: anything else goes out as escapes.
           TCase{kRefundMethod, 5, "№7", R"({"discount":"","amount":"5.00","merchantId":"0","rrn":"\u21167"})"},
       }) {
    EXPECT_EQ(PaymentRequest(C.Method, C.Amount, C.RRN),
              R"({"method":")" + std::string(C.Method) + R"(","step":0,"params":)" + C.Params + "}\0"s)
        << C.Amount << " [" << C.RRN << "]";
  }
}

TEST(KalmexJsonRequests, RequestsAreLoggedWithoutTheirNulBytes) {
  EXPECT_EQ(WithoutNul(PingRequest()), R"({"method":"PingDevice","step":0})");
  EXPECT_EQ(WithoutNul("\0a\0b\0"s), "ab");
}

TEST(KalmexJsonAnswers, SucceedOnlyForTheRequestsMethodWithoutAnError) {
  struct TCase {
    const char* Answer;
    bool Success;
    const char* Text;  // null: the answer text unchanged
  };
  // Success needs a JSON object whose method equals the expected one exactly ("purchase" fails),
  // with no trailing text, and with error either false or absent. The text is a non-empty
  // errorDescription when error is true. Otherwise, for a ServiceMessage that reports an error
  // with an object params holding msgType, it is "msgType: <type>". In every other case it is the
  // whole answer. A ServiceMessage answer fails on its method here and still gets that text.
  for (const TCase& C : {
           TCase{R"({"method":"Purchase","error":false})", true, nullptr},
           TCase{R"({"method":"Purchase","step":0})", true, nullptr},  // no error member
           TCase{R"({"method":"Purchase","error":true})", false, nullptr},
           TCase{R"({"method":"Purchase","error":true,"errorDescription":""})", false, nullptr},
           TCase{R"({"method":"Purchase","error":true,"errorDescription":"Недостатньо коштів"})", false, "Недостатньо коштів"},
           // A description without a reported error changes nothing.
           TCase{R"({"method":"Purchase","error":false,"errorDescription":"ok"})", true, nullptr},
           TCase{R"({"method":"ServiceMessage","error":true,"params":{"msgType":"busy"}})", false, "msgType: busy"},
           TCase{R"({"method":"ServiceMessage","error":true,"errorDescription":"Зайнятий","params":{"msgType":"busy"}})",
                 false, "Зайнятий"},
           // The message type only counts when an error is reported.
           TCase{R"({"method":"ServiceMessage","params":{"msgType":"busy"}})", false, nullptr},
           TCase{R"({"method":"ServiceMessage","error":true,"params":"busy"})", false, nullptr},
           TCase{R"({"method":"PingDevice","step":0})", false, nullptr},
           TCase{R"({"step":0,"error":false})", false, nullptr},
           TCase{R"({"method":"purchase","error":false})", false, nullptr},
           TCase{R"(["Purchase"])", false, nullptr},
           TCase{R"({"method":"Purchase","error":false}x)", false, nullptr},
           TCase{"garbage", false, nullptr},
           TCase{"", false, nullptr},
       }) {
    const TAnswer Answer = EvaluateAnswer(kPurchaseMethod, C.Answer);
    EXPECT_EQ(Answer.FSuccess, C.Success) << C.Answer;
    EXPECT_EQ(Answer.FText, C.Text != nullptr ? C.Text : C.Answer) << C.Answer;
  }
}

TEST(KalmexJsonAnswers, AnErrorThatIsNoBooleanIsAConversionErrorWhenTheMethodMatches) {
  // A string, number or null under error raises EConvertError, but only when the method matches.
  // With another method the same answer is simply unsuccessful.
  for (const char* Answer : {R"({"method":"Refund","error":"false"})", R"({"method":"Refund","error":0})",
                             R"({"method":"Refund","error":null})"}) {
    EXPECT_THROW(EvaluateAnswer(kRefundMethod, Answer), common::EConvertError) << Answer;
  }
  try {
    EvaluateAnswer(kRefundMethod, R"({"method":"Refund","error":"no"})");
    FAIL();
  } catch (const common::EConvertError& E) {
    EXPECT_STREQ(E.what(), "'no' is not a valid boolean value");
  }
  EXPECT_FALSE(EvaluateAnswer(kRefundMethod, R"({"method":"Purchase","error":"no"})").FSuccess);
}

// When params is an object, members are read only from it. A number keeps its literal text
// ("12.50"), true becomes "true", and null or a missing member becomes "".
TEST(KalmexJsonAnswers, MembersAreReadFromParamsWhenTheAnswerHasThatObject) {
  const TAnswer Nested = EvaluateAnswer(
      kPurchaseMethod,
      R"({"method":"Purchase","rrn":"top","params":{"rrn":"inner","amount":12.50,"approved":true,"extra":null}})");
  EXPECT_EQ(AnswerMember(Nested.FObject, "rrn"), "inner");
  EXPECT_EQ(AnswerMember(Nested.FObject, "amount"), "12.50");  // a number keeps its text
  EXPECT_EQ(AnswerMember(Nested.FObject, "approved"), "true");
  EXPECT_EQ(AnswerMember(Nested.FObject, "extra"), "");
  EXPECT_EQ(AnswerMember(Nested.FObject, "method"), "");  // not looked for at the top level
  EXPECT_EQ(AnswerMember(Nested.FObject, "pan"), "");

  // A params that is not an object sends the lookup to the top level, and an answer that is not
  // JSON yields "" for every member.
  const TAnswer Flat = EvaluateAnswer(kPurchaseMethod, R"({"method":"Purchase","params":"none","rrn":77})");
  EXPECT_EQ(AnswerMember(Flat.FObject, "rrn"), "77");
  EXPECT_EQ(AnswerMember(Flat.FObject, "method"), "Purchase");
  EXPECT_EQ(AnswerMember(EvaluateAnswer(kPurchaseMethod, "not json").FObject, "rrn"), "");
}

}  // namespace
