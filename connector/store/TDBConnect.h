#pragma once
// Every statement the connector runs on zelkor.db. Operations own nothing across calls: each one
// runs its statements on the context store's shared connection and returns plain values,
// materialised rows or refusals; none builds answer JSON. Dates are stored as Unix seconds (UTC)
// and handed out as local time. Texts marked base64 in the schema are stored as Base64Text of
// their UTF-8 bytes.
//
// Contracts: every operation may be called from any thread. Unless marked "Never raises", an
// operation raises when a statement fails (SQLite::Exception) or the store is not connected.
// "One transaction" marks operations whose statements commit or roll back together; an
// operation of a single statement is atomic by itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/ConstU.h"
#include "common/DateTime.h"
#include "common/Refusal.h"
#include "common/ParamList.h"
#include "connector/store/DbRow.h"

namespace rivonex::store {

class TDbSession;

using common::TDateTime;
using common::TParamList;
using common::TRefusable;
using common::TRefusal;
using common::TReservCheck;
using common::TStateOffCheck;
using common::TTypeOperation;

namespace TDBConnect {

// Register number of tokens from the user sign-in, not tied to a register.
inline constexpr const char* kSignInFPNum = "0000000000";
// Register of the settings that apply to every register.
inline constexpr const char* kAllFPNum = "ALL";

// --- bootstrap and schema helpers ---

// Creates the data folder, connects the store, creates the tables of a new file (one transaction)
// or brings an older file up to date, then tidies the file (see TDBConnectSchema.cpp). Raises
// when the folder or the file cannot be created; a failed upgrade or tidy-up is only logged.
void CreateAndConnectDB();
// Runs one statement of our own (never text from outside); true when it ran.
bool ExecuteSql(const std::string& ASql);
bool CheckExistField(const std::string& ATableName, const std::string& AFieldName);
// True when sqlite_master holds an object of that name on that table (the table itself, an index).
bool CheckExistRecord(const std::string& ATableName, const std::string& AFieldName);
// Every row of one of the six tables in ID order, only the register's rows unless AFPNum is empty.
// Any other table name raises.
TDbRows GetDataByTable(const std::string& ATableName, const std::string& AFPNum);

// --- tokens (E_USER) ---

// Records a successful use of AToken on the register. One transaction. Never raises (failures
// are logged).
void AddUpdateToken(const std::string& AToken, const std::string& AFPNum, std::optional<TDateTime> ACertEnd,
                    bool ABreakUpdate);
// The exact pair is known, or (unless ABreakCheckBearer) the Bearer token's user is known there.
bool ExistsTokenForFP(const std::string& AToken, const std::string& AFPNum, bool ABreakCheckBearer);
bool CheckUserById(const std::string& AUserID, const std::string& AFPNum);
std::string GetLastApiToken(const std::string& AFPNum);
// Register -> its last token, for every register but the sign-in one, in register order.
TParamList GetListFP();
std::string GetUserIdByToken(const std::string& AToken);
std::string GetFullName(const std::string& AToken);
// End of the token's signing certificate, local time; empty when unknown.
std::optional<TDateTime> GetCertEndByToken(const std::string& AToken);
// False when the certificate is known to end within 3 days.
bool CheckCertDate(const std::string& AToken);
// False when the certificate is known to end today or earlier.
bool CheckCertDateNow(const std::string& AToken);
// The latest token of the same user; empty when the user is unknown.
std::string FindNewApi(const std::string& AToken);
void UpdateUserID(const std::string& AToken, const std::string& AUserID);
void UpdateFullName(const std::string& AFullName, const std::string& AToken);
// Sets the certificate end, and the full name when AFullName is not empty.
void UpdateCertData(const std::string& AToken, const std::string& AFullName, TDateTime ADateCertEnd);
void DeleteFP(const std::string& AFPNum);
// Drops tokens unused for 15 days, keeping each register's newest. Never raises.
void ClearUser();

// --- settings (E_SETTING) ---

// The register's value, else (unless AOnlyByFpNum) the "ALL" value, else ADefValue as given.
std::string GetSetting(const std::string& AFPNum, const std::string& AName, const std::string& ADefValue,
                       bool AOnlyByFpNum);
void SaveSetting(const std::string& AFPNum, const std::string& AName, const std::string& AValue);
// Register -> its scheduled Z report time, for every register that has one.
TParamList GetListFPWithAutoZ();
void ClearSettings(const std::string& AFPNum);

// --- reserved offline numbers (E_RESERV_NUM) ---

// Stores the numbers of a JSON array from the service and forgets unused numbers it no longer
// lists. One transaction. A refused insert (a number already stored) and a failed clean-up are
// logged, not raised.
void SaveReservNum(const std::string& AFPNum, const std::string& AListOffId);
int GetCountOffId(const std::string& AFPNum);
// Takes a free number (state 1). Without AIncludeReservId the last five stay reserved. One
// transaction, so two checks never take the same number. Refuses with "Відсутні офлайн номера"
// when no number may be taken.
TRefusable<std::string> GetOfflineId(const std::string& AFPNum, bool AIncludeReservId);
// AData is stored as given (base64 or empty); toNone leaves TYPE unchanged; entering soProgress
// or soUse stamps USE_DATE.
void ChangeStateForOffId(const std::string& AFPNum, const std::string& ANum, const std::string& AData,
                         TStateOffCheck AState, TTypeOperation ATypeOperation);
// Deletes numbers taken more than 5 minutes ago and never used, and finished numbers.
void ClearOffId(const std::string& AFPNum);
void ClearOffChecks(const std::string& AFPNum);
int GetCountOffChecks(const std::string& AFPNum);
// Offline checks not yet delivered (state 2), oldest first; only go-offline ones (TYPE 6) on request.
TDbRows GetOffChecks(const std::string& AFPNum, bool AOnlyTypeGoToOffline);
bool GetFirstLastOffCheck(bool AFirst, const std::string& AFPNum, TReservCheck& ACheck);
// Fills ACheck from the number's row; ACheck stays cleared (empty OffID) when there is none.
void GetOderDateTime(const std::string& AFPNum, const std::string& AOffID, TReservCheck& ACheck);
// An undelivered offline sale, service or shift check used between two local dates "dd.mm.yyyy"
// (a time part is allowed and ignored), both inclusive.
bool ExistsOffSale(const std::string& AFPNum, const std::string& ADateFrom, const std::string& ADateTo);
// An undelivered offline check found again after a restart: its local number, its reserved fiscal
// number (ORDERNUM) and the local time it was used (ORDERDATE, ORDERTIME).
struct TRecoveredCheck {
  std::string LocalNumber;
  std::string OrderNum;
  TDateTime UseDate{};
};
// The first undelivered offline check of that type and local number used at or after ADateUnix.
std::optional<TRecoveredCheck> ExistsOffCheksForRecover(const std::string& AFPNum, const std::string& ANumLocal,
                                                        TTypeOperation ATypeOperation, int64_t ADateUnix);

// --- operations of the current shift (E_SALE) ---

// The cash-in-box change an operation causes.
double CashDelta(const TParamList& AParams, TTypeOperation ATypeOperation);
// Records a completed operation; a second record of the same register, local number and type raises.
void AddSale(const std::string& AAnswer, const TParamList& AParams, TTypeOperation ATypeOperation);
// What the cloud's acceptance of an operation leaves behind, as one transaction: the operation
// recorded (nothing for toNone) and its entry of the journal of checks in flight dropped (none
// for an empty AGUID). Raises as AddSale does, and then neither happened.
void CompleteOperation(const std::string& AAnswer, const TParamList& AParams, TTypeOperation ATypeOperation,
                       const std::string& AGUID);
// Keeps an operation issued offline from the reserved number ANum (taken, state 1), as one
// transaction: the number becomes used (state 2) with ADataBase64 and AType and keeps the use date
// it was taken at, and the operation is recorded as AddSale does with AAnswer and AParams (nothing
// for a ARecordedType of toNone). So a stored offline operation is always found by ExistsCheck, and
// a crash leaves either both or neither. Raises as AddSale does, and then neither happened.
void StoreOfflineOperation(const std::string& ANum, const std::string& ADataBase64, TTypeOperation AType,
                           const std::string& AAnswer, const TParamList& AParams, TTypeOperation ARecordedType);
// An operation already recorded under the request's local number.
struct TRecordedCheck {
  // Set when the recorded operation differs in type or sum: the warning to answer.
  std::optional<TRefusal> Conflict;
  // The stored answer of a true duplicate (when there is no conflict).
  std::string Answer;
};
// The recorded operation of the request's register, local number and type, if any. A true
// duplicate also sets DUPLICATE=1 in AParams.
std::optional<TRecordedCheck> ExistsCheck(TParamList& AParams, TTypeOperation ATypeOperation);
void ClearSales(const std::string& AFPNum);
TDbRows GetSaleChecks(const std::string& AFPNum, bool AIncludeSession);
// DATA, ANSWER and Type of the latest sale or return; at most one row.
TDbRows LastSaleCheck(const std::string& AFPNum);
bool GetLocalLastCheck(const std::string& AFPNum, TReservCheck& ACheck, std::string& ATxtPrint, std::string& APdf);
int GetCountCheckForCurrrentSession(const std::string& AFPNum);
bool GetFirstLastCheckForCurrrentSession(bool AFirst, const std::string& AFPNum, TDateTime& ADateFirstCheck);
std::string GetTokenLastUserByFP(const std::string& AFPNum);
double CurrentSumInBox(const std::string& AFPNum);
// Total of cash withdrawals, service inputs or (any other AActionType) service outputs.
double GetSumService(const std::string& AFPNum, const std::string& AActionType);
// Sum of total_sum over the register's sales of that action type. Each counted sale's parameter
// list goes to AAddSale, which accumulates its payments, taxes, markup and discount.
double GetSumCheck(const std::string& AFPNum, const std::string& AActionType,
                   const std::function<void(const TParamList& ASale)>& AAddSale, int& ACount, double& ARoundUp,
                   double& ARoundDown);

// --- journal of checks in flight (E_LOCAL_NUMBER) ---

// The new row's ID, which serves as the local number of a check that came without one. The insert
// and the read-back run in one session, so the ID is this insert's.
int64_t AddLocalNumber(const TParamList& AParams, const std::string& AGUID);
void DeleteLocalNumber(const std::string& AGUID);
void DeleteLocalNumber(TDbSession& ASession, const std::string& AGUID);
// Journal rows newer than the latest recorded operation of any register.
TDbRows ExistsLocalNumber();
// Drops rows older than 15 days. Never raises.
void ClearOldLocalNumber();

// --- Z report archive (E_Z_REPORT) ---

// Keeps only ADate's reports of the register. AZReport is the base64 report text, stored as given.
// One transaction.
void AddZReportToArchive(const std::string& AFPNum, const std::string& ADate, const std::string& AZReport);
bool ExistsZReportArchive(const std::string& AFPNum, const std::string& ADate);
TDbRows GetZReportArchive(const std::string& AFPNum, const std::string& ADate);

}  // namespace TDBConnect

}  // namespace rivonex::store
