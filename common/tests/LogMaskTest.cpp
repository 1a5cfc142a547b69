#include <gtest/gtest.h>

#include "common/LogMask.h"

using namespace common;

namespace {
const std::string kHidden = "<Дані приховані для відображення>";
}

TEST(LogMask, HidesLongPayloadMembersOnly) {
  const std::string Long(2000, 'A');
  struct TCase {
    std::string In, Out;
  };
  for (const TCase& C : {
           TCase{R"({"pdf":"0123456789","x":1})", R"({"pdf":"0123456789","x":1})"},
           TCase{R"({"pdf":")" + Long + R"(","tail":"kept"})", R"({"pdf":")" + kHidden + R"(","tail":"kept"})"},
           TCase{R"({"qr":")" + Long + R"(","b":{"qr":")" + Long + R"("}})",
                 R"({"qr":")" + kHidden + R"(","b":{"qr":")" + kHidden + R"("}})"},
           TCase{R"({"text_print":")" + Long + R"(","logotype":")" + Long + R"("})",
                 R"({"text_print":")" + kHidden + R"(","logotype":")" + kHidden + R"("})"},
           // 17 characters of value: the distance from the key's quote to the value's end is exactly 24 > 20
           TCase{R"({"qr":"12345678901234567"})", R"({"qr":")" + kHidden + R"("})"},
           TCase{R"({"qr":"1234567890123"})", R"({"qr":"1234567890123"})"},
           TCase{R"({"pdf":"unterminated)", R"({"pdf":"unterminated)"},
       })
    EXPECT_EQ(MaskLogMessage(C.In), C.Out);
}

TEST(LogMask, HidesSecretsInEveryShape) {
  struct TCase {
    std::string In, Out;
  };
  for (const TCase& C : {
           TCase{"Вхідні дані: num_fiscal=1\r\napi_token=abc123\r\npassword=p@ss\r\nx=1",
                 "Вхідні дані: num_fiscal=1\r\napi_token=***\r\npassword=***\r\nx=1"},
           TCase{"api_token=Bearer eyJ.payload.sig", "api_token=***"},
           TCase{R"(200_RESPONSE(authenticate,,,): {"token":"t0k3n","user":{"name":"Іван"}})",
                 R"(200_RESPONSE(authenticate,,,): {"token":"***","user":{"name":"Іван"}})"},
           TCase{R"({"password" : "secret", "authorization": "Bearer zz"})",
                 R"({"password" : "***", "authorization": "***"})"},
           TCase{"GET https://h/api/v2/x?api_token=abc&y=2", "GET https://h/api/v2/x?api_token=***&y=2"},
           TCase{"header Bearer abc.def.ghi sent", "header Bearer *** sent"},
           TCase{"my_token=stays; tokens are fine", "my_token=stays; tokens are fine"},
       })
    EXPECT_EQ(MaskLogMessage(C.In), C.Out);
}
