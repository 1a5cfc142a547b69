// How tokens and the secrets of stored requests look in the remote channel's answers.

#include <gtest/gtest.h>

#include "common/Encoding.h"
#include "connector/remote/TokenMask.h"

using namespace rivonex::remote;

namespace {

// One input and the output expected from it.
struct TCase {
  std::string In, Out;
};

}  // namespace

// Pins the boundary: 8 characters or fewer become *** entirely, while 9 or more keep four at each
// end. A leading Bearer or Basic scheme word, in either case, stays and the rest follows the same
// rule.
TEST(TokenMask, ShowsTheFirstAndLastFourCharactersOfALongTokenOnly) {
  for (const TCase& C : {
           TCase{"", "***"},
           TCase{"12345678", "***"},
           TCase{"123456789", "1234...6789"},
           TCase{"tok1-0123456789-abcd", "tok1...abcd"},
           // characters, not bytes: a cut never splits one
           TCase{"токен-довгий-ключ", "токе...ключ"},
           TCase{"Bearer eyJhbGciOi.payload.sig5678", "Bearer eyJh...5678"},
           TCase{"bearer short", "bearer ***"},
           TCase{"Basic dXNlcjpwYXNzd29yZA==", "Basic dXNl...ZA=="},
       })
    EXPECT_EQ(MaskToken(C.In), C.Out) << C.In;
}

// Inputs are base64 of key=value lines. Token values keep their ends, password and secret values
// become ***, and lines without '=' or with other keys pass unchanged, line endings included.
TEST(TokenMask, HidesTheSecretsOfAStoredRequestAndKeepsEveryOtherByte) {
  for (const TCase& C : {
           TCase{"num_fiscal=4000000001\r\napi_token=tok1-0123456789-abcd\r\npassword=p@ssw0rd-long\r\nlocal_number=7",
                 "num_fiscal=4000000001\r\napi_token=tok1...abcd\r\npassword=***\r\nlocal_number=7"},
           TCase{"API_TOKEN=Bearer eyJhbGciOi.payload.sig5678\nclient_secret=s\n",
                 "API_TOKEN=Bearer eyJh...5678\nclient_secret=***\n"},
           TCase{"no equals sign\r\n\r\nsum=10=20\r\n", "no equals sign\r\n\r\nsum=10=20\r\n"},
           TCase{"", ""},
       })
    EXPECT_EQ(common::Base64Decode(MaskStoredRequest(common::Base64Text(C.In))), C.Out) << C.In;
  // Input that is not base64 comes back exactly as given.
  EXPECT_EQ(MaskStoredRequest("not base64 at all!"), "not base64 at all!");
}
