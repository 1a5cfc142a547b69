#pragma once
// The shift and query operations of the dispatcher's routes, and the cloud calls that other
// operations build on: the ping, the remote last check, its deletion, the online switch, the two
// synchronisations after a shift operation, the tax-objects refresh and token replacement.
// Handlers answer the service's answer or a message JSON; none raises for a cloud failure.

#include <optional>
#include <string>

#include "common/DateTime.h"
#include "connector/engine/Operation.h"

namespace rivonex::engine {

using common::TDateTime;

// What one ping learnt; every member stays empty when the answer does not set it.
struct TPing {
  std::optional<bool> IsOpenSession;
  std::optional<bool> IsOffline;
  std::string UserID;
  std::string FullName;
  std::optional<TDateTime> ServerTime;
  std::optional<TDateTime> CertEnd;
  std::optional<TDateTime> OpenSessionTime;
  std::optional<std::string> RequestStartTime;
};

struct TPingResult {
  int Status = 0;
  std::string Answer;
  TPing Ping;
};

// shift/ping: appends the register's offline state to AParams, keeps the register's block, the
// clock-blocked flag, the certificate, user, upload interval and channel host in line.
TPingResult Ping(TParamList& AParams, bool ASkipTaxServer);
// A ping of the request's register and token alone, without the tax server: it only refreshes
// what the service knows of the register (block, certificate, offline state).
TPingResult QuietPing(const TParamList& AParams);

TOperationResult DoShift(TOperation& AOperation);
TOperationResult DoTaxObjects(TParamList& AParams);
TOperationResult DoAuthenticate(TParamList& AParams);
TOperationResult DoSetting(TParamList& AParams);
TOperationResult DoZReportPeriod(TParamList& AParams);
TOperationResult DoLastCheck(TParamList& AParams);

TOperationResult GetRemoteLastCheck(TParamList& AParams);
TOperationResult DelLastCheck(TParamList& AParams);
// shift/switch-online; the final status (406 when the answer is not accepted).
int SwitchOnline(TParamList& AParams, std::string& AAnswer);
void SyncCashInBox(const std::string& AFPNum, const std::string& AAnswer);
void SyncNumZReport(const std::string& AFPNum, const std::string& AAnswer);
// The tax objects of every known register, with its last token.
void UpdateTaxObjects();
void ReplaceToken(const std::string& AToken, const std::string& AFPNum);

}  // namespace rivonex::engine
