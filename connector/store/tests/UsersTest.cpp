// Access tokens per register: recording use, recognising users, certificate dates, clean-up.

#include <gmock/gmock.h>

#include "common/Encoding.h"
#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/tests/StoreTestEnv.h"

using namespace rivonex::store;
using namespace common;

namespace {

using namespace TDBConnect;
using std::chrono::days;

// Two register numbers as stored in FP_NUM. kDay is one day in seconds, the same unit as the
// Unix-time LAST_TIME values below.
constexpr const char* kFP = "4000000001";
constexpr const char* kFP2 = "4000000002";
constexpr int64_t kDay = 86400;

// A cloud access token as the till sends it; ASalt makes distinct tokens of one user.
std::string Bearer(const std::string& ASubject, const std::string& ASalt) {
  // Three dot-separated parts: a Base64Text header, a payload and the literal "sig". For
  // Bearer("user-7", "a") the payload is {"sub":"user-7","n":"a"}, and its sub is what ends up in
  // USER_ID.
  return "Bearer " + Base64Text(R"({"alg":"none"})") + "." +
         Base64Text(R"({"sub":")" + ASubject + R"(","n":")" + ASalt + R"("})") + ".sig";
}

class StoreUsers : public StoreDbFixture {
 protected:
  // Writes a row straight into E_USER rather than through AddUpdateToken, so a test can set
  // LAST_TIME, USER_ID and CERT_END to exact values.
  void InsertUser(const std::string& AToken, const std::string& AFPNum, int64_t ALastTime,
                  const std::string& AUserId = "", TDbValue ACertEnd = {}) {
    DbExecute("INSERT INTO E_USER (API_TOKEN, FP_NUM, LAST_TIME, USER_ID, CERT_END) VALUES (?1, ?2, ?3, ?4, ?5)",
              {AToken, AFPNum, ALastTime, AUserId, ACertEnd});
  }
  // Throws unless exactly one row matches, so a second row for the same token and register fails
  // the test instead of being read silently.
  TDbRow UserRow(const std::string& AToken, const std::string& AFPNum) {
    const TDbRows Rows = DbSelect("SELECT * FROM E_USER WHERE API_TOKEN = ?1 AND FP_NUM = ?2", {AToken, AFPNum});
    if (Rows.size() != 1) throw std::runtime_error("expected one row");
    return Rows[0];
  }
};

// With the fourth argument true, the call leaves LAST_TIME at 1000. With false, it refreshes
// LAST_TIME and stores a given certificate end. A later call without a date keeps the stored
// 1900000000, and the pair stays one row throughout.
TEST_F(StoreUsers, AddUpdateTokenInsertsThenRefreshesUseAndCertificate) {
  AddUpdateToken("token-1", kFP, std::nullopt, false);
  EXPECT_EQ(UserRow("token-1", kFP).Text("USER_ID"), "");
  EXPECT_TRUE(UserRow("token-1", kFP).IsNull("CERT_END"));

  // An old LAST_TIME makes it visible whether the next call refreshes it.
  Sql("UPDATE E_USER SET LAST_TIME = 1000");
  AddUpdateToken("token-1", kFP, std::nullopt, true);
  EXPECT_EQ(UserRow("token-1", kFP).Int("LAST_TIME"), 1000);

  const TDateTime CertEnd = UnixToLocal(1900000000);
  AddUpdateToken("token-1", kFP, CertEnd, false);
  // A refreshed LAST_TIME must be no more than a minute old.
  EXPECT_GE(UserRow("token-1", kFP).Int("LAST_TIME"), NowUnix() - 60);
  EXPECT_EQ(UserRow("token-1", kFP).Int("CERT_END"), 1900000000);
  AddUpdateToken("token-1", kFP, std::nullopt, false);
  EXPECT_EQ(UserRow("token-1", kFP).Int("CERT_END"), 1900000000);
  EXPECT_EQ(CountRows("E_USER"), 1);

  const std::string Token = Bearer("user-7", "a");
  AddUpdateToken(Token, kFP, std::nullopt, false);
  EXPECT_EQ(UserRow(Token, kFP).Text("USER_ID"), "user-7");
}

TEST_F(StoreUsers, AddUpdateTokenReportsNothingToTheCaller) {
  // With the connection gone, the failure stays inside AddUpdateToken.
  FStore->Disconnect();
  EXPECT_NO_THROW(AddUpdateToken("token-1", kFP, std::nullopt, false));
}

TEST_F(StoreUsers, NewTokenOfAUserKnownOnTheRegisterCountsAsKnown) {
  AddUpdateToken(Bearer("user-1", "old"), kFP, std::nullopt, false);
  const std::string NewToken = Bearer("user-1", "new");
  // A different token with the same sub on the same register counts as known only when the third
  // argument is false. Another register or another user never counts.
  EXPECT_TRUE(ExistsTokenForFP(NewToken, kFP, false));
  EXPECT_FALSE(ExistsTokenForFP(NewToken, kFP, true));
  EXPECT_FALSE(ExistsTokenForFP(NewToken, kFP2, false));
  EXPECT_FALSE(ExistsTokenForFP(Bearer("user-2", "x"), kFP, false));
  // A new token is recorded as a row of its own.
  AddUpdateToken(NewToken, kFP, std::nullopt, false);
  EXPECT_EQ(CountRows("E_USER"), 2);
}

// The cases show where the two checks diverge. An unknown end passes both. Every case with a date
// below 1 day (-1 and 0) fails both. 1 and 3 days pass only CheckCertDateNow, and 4 days passes
// both again.
TEST_F(StoreUsers, CertificateDaysLeft) {
  struct TCase {
    std::optional<int> DaysLeft;  // empty: end unknown
    bool CertDate;
    bool CertDateNow;
  };
  const TCase Cases[] = {
      {std::nullopt, true, true}, {-1, false, false}, {0, false, false},
      {1, false, true},           {3, false, true},   {4, true, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.DaysLeft ? std::to_string(*Case.DaysLeft) : "unknown");
    // Empties the table so the previous case's certificate date cannot carry over.
    Sql("DELETE FROM E_USER");
    AddUpdateToken("token-1", kFP, std::nullopt, false);
    if (Case.DaysLeft) UpdateCertData("token-1", "", Now() + days(*Case.DaysLeft));
    EXPECT_EQ(CheckCertDate("token-1"), Case.CertDate);
    EXPECT_EQ(CheckCertDateNow("token-1"), Case.CertDateNow);
  }
}

// The sign-in row's own 1800000000 loses to the same user's register row with the newest
// LAST_TIME: 200 beats 150, so the result is 1900000000. A row without a user id falls back to its
// own date.
TEST_F(StoreUsers, SignInTokenTakesTheCertificateOfItsUsersRegister) {
  const std::string SignIn = Bearer("user-1", "sign-in");
  InsertUser(SignIn, kSignInFPNum, 100, "user-1", int64_t{1800000000});
  InsertUser(Bearer("user-1", "older"), kFP, 150, "user-1", int64_t{1850000000});
  InsertUser(Bearer("user-1", "register"), kFP2, 200, "user-1", int64_t{1900000000});
  EXPECT_EQ(GetCertEndByToken(SignIn), UnixToLocal(1900000000));

  InsertUser("plain", kSignInFPNum, 100, "", int64_t{1800000000});
  EXPECT_EQ(GetCertEndByToken("plain"), UnixToLocal(1800000000));
  EXPECT_FALSE(GetCertEndByToken("unknown").has_value());
}

// The match is on the sub claim, so even a token never stored finds user-1's LAST_TIME 200 token.
// User-2's later row is ignored, and a token that is not a bearer yields "".
TEST_F(StoreUsers, FindNewApiGivesTheUsersLatestToken) {
  const std::string Old = Bearer("user-1", "old");
  const std::string Latest = Bearer("user-1", "latest");
  InsertUser(Old, kFP, 100, "user-1");
  InsertUser(Latest, kFP2, 200, "user-1");
  InsertUser(Bearer("user-2", "other"), kFP, 300, "user-2");
  EXPECT_EQ(FindNewApi(Old), Latest);
  EXPECT_EQ(FindNewApi(Bearer("user-1", "never stored")), Latest);
  InsertUser("plain", kFP, 400);
  EXPECT_EQ(FindNewApi("plain"), "");
}

TEST_F(StoreUsers, RegisterListSkipsSignInTokensAndNamesTheLastToken) {
  InsertUser("a-old", kFP, 100);
  InsertUser("a-new", kFP, 300);
  InsertUser("b", kFP2, 200);
  InsertUser("sign-in", kSignInFPNum, 900);
  // Each register appears once with its newest token, as number=token lines joined by CRLF, and
  // sign-in rows are left out. GetLastApiToken still finds the sign-in register's token.
  EXPECT_EQ(GetListFP().Text(), "4000000001=a-new\r\n4000000002=b");
  EXPECT_EQ(GetLastApiToken(kSignInFPNum), "sign-in");
  DeleteFP(kFP);
  EXPECT_EQ(GetListFP().Text(), "4000000002=b");
}

// The ages are 20 and 16 days on kFP, and 30, 14 and 1 day on kFP2. Only 20 and 30 go: 16 days is
// old but is still kFP's newest, and 14 days survives on age alone.
TEST_F(StoreUsers, ClearUserDropsStaleTokensButKeepsEachRegistersNewest) {
  const int64_t Current = NowUnix();
  InsertUser("fp1-stale", kFP, Current - 20 * kDay);
  InsertUser("fp1-newest-but-old", kFP, Current - 16 * kDay);
  InsertUser("fp2-stale", kFP2, Current - 30 * kDay);
  InsertUser("fp2-recent", kFP2, Current - 14 * kDay);
  InsertUser("fp2-newest", kFP2, Current - kDay);
  ClearUser();
  std::vector<std::string> Left;
  // Ordering by ID makes the survivors come back in insertion order.
  for (const TDbRow& Row : DbSelect("SELECT API_TOKEN FROM E_USER ORDER BY ID")) Left.push_back(Row.Text("API_TOKEN"));
  EXPECT_EQ(Left, (std::vector<std::string>{"fp1-newest-but-old", "fp2-recent", "fp2-newest"}));
}

// One token on two registers: the lookups return the first row's user id. UpdateUserID reaches the
// kFP2 row too, as CheckUserById shows. UpdateCertData keeps the full name when the name given is
// empty.
TEST_F(StoreUsers, NamesAndUserIdsFollowTheToken) {
  InsertUser("token-1", kFP, 100, "first");
  InsertUser("token-1", kFP2, 200, "second");
  EXPECT_EQ(GetUserIdByToken("token-1"), "first");
  UpdateUserID("token-1", "same");
  EXPECT_EQ(GetUserIdByToken("token-1"), "same");
  EXPECT_TRUE(CheckUserById("same", kFP2));

  EXPECT_EQ(GetFullName("token-1"), "");
  UpdateFullName("Петренко Олена", "token-1");
  EXPECT_EQ(GetFullName("token-1"), "Петренко Олена");
  UpdateCertData("token-1", "", UnixToLocal(1900000000));
  EXPECT_EQ(GetFullName("token-1"), "Петренко Олена");
  UpdateCertData("token-1", "Іваненко Ігор", UnixToLocal(1900000000));
  EXPECT_EQ(GetFullName("token-1"), "Іваненко Ігор");
}

}  // namespace
