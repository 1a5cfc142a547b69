// Access tokens seen for each register (E_USER).

#include "common/CloudAnswer.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "connector/store/DbQuery.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::store {

using namespace common;

namespace TDBConnect {

namespace {

// Keeps one E_USER row per register and token, stamped with its last use, an optional certificate
// end and, for bearer tokens, their subject as USER_ID. AddUpdateToken writes the rows, and the
// readers take the row with the latest LAST_TIME, with ID breaking ties. Rows on kSignInFPNum
// belong to no register: GetListFP leaves them out, and GetCertEndByToken looks past them.
// ClearUser drops stale rows but keeps each register's newest.
constexpr int64_t kUserKeepSeconds = 1296000;  // 15 days

// Any token that contains "Bearer" anywhere counts as a bearer token.
bool IsBearer(const std::string& AToken) { return AToken.find("Bearer") != std::string::npos; }

std::string BearerSubject(const std::string& AToken) { return IsBearer(AToken) ? TokenSubject(AToken) : std::string(); }

TDbValue OptionalUnix(std::optional<TDateTime> ADate) { return ADate ? TDbValue(LocalToUnix(*ADate)) : TDbValue(); }

std::chrono::local_days Today() { return std::chrono::floor<std::chrono::days>(Now()); }

bool UserKnown(TDbSession& ASession, const std::string& AUserID, const std::string& AFPNum) {
  return ASession.Exists("SELECT 1 FROM E_USER WHERE USER_ID = ?1 AND FP_NUM = ?2", {AUserID, AFPNum});
}

// An exact token match comes first. Unless ABreakCheckBearer is set, a bearer token whose subject
// already has a row for the register also counts as known.
bool TokenKnown(TDbSession& ASession, const std::string& AToken, const std::string& AFPNum, bool ABreakCheckBearer) {
  if (ASession.Exists("SELECT 1 FROM E_USER WHERE API_TOKEN = ?1 AND FP_NUM = ?2", {AToken, AFPNum})) return true;
  return !ABreakCheckBearer && IsBearer(AToken) && UserKnown(ASession, TokenSubject(AToken), AFPNum);
}

}  // namespace

// Only an exact token match updates a row. ABreakUpdate leaves a known row untouched, a missing
// ACertEnd keeps the stored CERT_END, and a failure is logged, not thrown.
void AddUpdateToken(const std::string& AToken, const std::string& AFPNum, std::optional<TDateTime> ACertEnd,
                    bool ABreakUpdate) {
  try {
    DbInTransaction([&](TDbSession& ASession) {
      if (TokenKnown(ASession, AToken, AFPNum, true)) {
        if (ABreakUpdate) return;
        ASession.Execute(
            "UPDATE E_USER SET LAST_TIME = ?1, CERT_END = COALESCE(?2, CERT_END) WHERE FP_NUM = ?3 AND API_TOKEN = ?4",
            {NowUnix(), OptionalUnix(ACertEnd), AFPNum, AToken});
      } else {
        ASession.Execute(
            "INSERT INTO E_USER (FP_NUM, API_TOKEN, LAST_TIME, USER_ID, CERT_END) VALUES (?1, ?2, ?3, ?4, ?5)",
            {AFPNum, AToken, NowUnix(), BearerSubject(AToken), OptionalUnix(ACertEnd)});
      }
    });
  } catch (const std::exception& E) {
    Log(AFPNum, std::string("AddUpdateToken: ") + E.what(), tmError);
  }
}

bool ExistsTokenForFP(const std::string& AToken, const std::string& AFPNum, bool ABreakCheckBearer) {
  TDbSession Session;
  return TokenKnown(Session, AToken, AFPNum, ABreakCheckBearer);
}

bool CheckUserById(const std::string& AUserID, const std::string& AFPNum) {
  TDbSession Session;
  return UserKnown(Session, AUserID, AFPNum);
}

std::string GetLastApiToken(const std::string& AFPNum) {
  return DbSelectText("SELECT API_TOKEN FROM E_USER WHERE FP_NUM = ?1 ORDER BY LAST_TIME DESC, ID DESC LIMIT 1",
                      {AFPNum});
}

// Maps each register to its most recently used token.
TParamList GetListFP() {
  TParamList List;
  for (const TDbRow& Row :
       DbSelect("SELECT DISTINCT FP_NUM FROM E_USER WHERE FP_NUM <> ?1 ORDER BY FP_NUM", {kSignInFPNum})) {
    const std::string FPNum = Row.Text("FP_NUM");
    List.Add(FPNum, GetLastApiToken(FPNum));
  }
  return List;
}

std::string GetUserIdByToken(const std::string& AToken) {
  return DbSelectText("SELECT USER_ID FROM E_USER WHERE API_TOKEN = ?1 ORDER BY ID LIMIT 1", {AToken});
}

std::string GetFullName(const std::string& AToken) {
  return DbSelectText(
      "SELECT FULL_NAME FROM E_USER WHERE API_TOKEN = ?1 AND COALESCE(FULL_NAME, '') <> '' "
      "ORDER BY LAST_TIME DESC, ID DESC LIMIT 1",
      {AToken});
}

// Takes the token's latest row. A null CERT_END gives nullopt, and for a sign-in row the subject's
// latest integer CERT_END on a register replaces the stored one.
std::optional<TDateTime> GetCertEndByToken(const std::string& AToken) {
  const TDbRows Rows = DbSelect(
      "SELECT CERT_END, FP_NUM FROM E_USER WHERE API_TOKEN = ?1 ORDER BY LAST_TIME DESC, ID DESC LIMIT 1", {AToken});
  if (Rows.empty() || Rows[0].IsNull("CERT_END")) return std::nullopt;
  int64_t CertEnd = Rows[0].Int("CERT_END");
  // A sign-in token is not tied to a register: the user's certificate is known from the registers.
  if (const std::string Subject = BearerSubject(AToken); Rows[0].Text("FP_NUM") == kSignInFPNum && !Subject.empty()) {
    const TDbValue UserCertEnd = DbSelectValue(
        "SELECT CERT_END FROM E_USER WHERE USER_ID = ?1 AND FP_NUM <> ?2 ORDER BY LAST_TIME DESC, ID DESC LIMIT 1",
        {Subject, kSignInFPNum});
    if (const auto* Value = std::get_if<int64_t>(&UserCertEnd)) CertEnd = *Value;
  }
  return UnixToLocal(CertEnd);
}

// Passes when no end is known or at least 4 whole days remain: an end day of today plus 4 passes,
// today plus 3 fails.
bool CheckCertDate(const std::string& AToken) {
  const std::optional<TDateTime> CertEnd = GetCertEndByToken(AToken);
  if (!CertEnd) return true;
  const auto EndDay = std::chrono::floor<std::chrono::days>(*CertEnd);
  return (EndDay - Today()).count() >= 4;
}

bool CheckCertDateNow(const std::string& AToken) {
  const std::optional<TDateTime> CertEnd = GetCertEndByToken(AToken);
  // Passes only when the certificate's end day is after today.
  return !CertEnd || std::chrono::floor<std::chrono::days>(*CertEnd) > Today();
}

// Takes the user ID from a stored row, or else from the bearer subject, and returns that user's
// newest token on any register. That token can be AToken itself.
std::string FindNewApi(const std::string& AToken) {
  std::string UserId =
      DbSelectText("SELECT USER_ID FROM E_USER WHERE API_TOKEN = ?1 AND COALESCE(USER_ID, '') <> '' LIMIT 1", {AToken});
  if (UserId.empty()) UserId = BearerSubject(AToken);
  if (UserId.empty()) return {};
  return DbSelectText("SELECT API_TOKEN FROM E_USER WHERE USER_ID = ?1 ORDER BY LAST_TIME DESC, ID DESC LIMIT 1",
                      {UserId});
}

void UpdateUserID(const std::string& AToken, const std::string& AUserID) {
  DbExecute("UPDATE E_USER SET USER_ID = ?1 WHERE API_TOKEN = ?2", {AUserID, AToken});
}

void UpdateFullName(const std::string& AFullName, const std::string& AToken) {
  DbExecute("UPDATE E_USER SET FULL_NAME = ?1 WHERE API_TOKEN = ?2", {AFullName, AToken});
}

void UpdateCertData(const std::string& AToken, const std::string& AFullName, TDateTime ADateCertEnd) {
  // An empty AFullName keeps the stored name.
  DbExecute(
      "UPDATE E_USER SET CERT_END = ?1, FULL_NAME = CASE WHEN ?2 = '' THEN FULL_NAME ELSE ?2 END "
      "WHERE API_TOKEN = ?3",
      {LocalToUnix(ADateCertEnd), AFullName, AToken});
}

void DeleteFP(const std::string& AFPNum) { DbExecute("DELETE FROM E_USER WHERE FP_NUM = ?1", {AFPNum}); }

void ClearUser() {
  try {
    // The subquery keeps each register's newest row, even when it is older than the limit.
    DbExecute(
        "DELETE FROM E_USER WHERE LAST_TIME < ?1 AND ID <> (SELECT N.ID FROM E_USER N WHERE N.FP_NUM = E_USER.FP_NUM "
        "ORDER BY N.LAST_TIME DESC, N.ID DESC LIMIT 1)",
        {NowUnix() - kUserKeepSeconds});
  } catch (const std::exception& E) {
    Log("", std::string("ClearUser: ") + E.what(), tmWarning);
  }
}

}  // namespace TDBConnect

}  // namespace rivonex::store
