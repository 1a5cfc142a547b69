#pragma once
// One cloud API request as the background task sees it: everything it needs is copied into
// TCloudTask, and the answer goes into a holder shared with the waiting caller, because the task
// may finish after the caller stopped waiting.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/HttpClient.h"
#include "common/ParamList.h"

namespace rivonex::engine {

using common::THttpRequest;
using common::TParamLine;
using common::TParamList;

struct TParametersTask {
  std::string ptURL;
  std::string ptFiscalNum;  // files the log lines
  std::string ptTokenName;  // after replacement
  std::string ptVerDriver1S;
  std::string ptVerQuedrin;
  std::string ptDeveloperID;
  std::string ptAppID;
  std::string ptAppName;
  std::string ptAppVer;
  std::string ptSessionID;
  bool ptIsBearer = false;
  bool ptIsGetCommand = false;
};

// Status 0 and empty content until an answer arrives; Finish() marks the task's end, with or
// without an answer. Cancel() tells the waiting caller to stop waiting (the connector stops).
class TNetResponse {
public:
  void SetResponse(int AStatusCode, std::string AContent);
  std::string GetContent() const;
  int GetStatusCode() const;

  void Finish();
  void Cancel();
  bool Cancelled() const;
  // Waits until the task finished, the call was cancelled or ATimeOutMs passed; true when the
  // task finished.
  bool WaitFinished(int ATimeOutMs) const;

private:
  mutable std::mutex FCriticalSection;
  mutable std::condition_variable FFinishedEvent;
  int FStatusCode = 0;
  std::string FContent;
  bool FFinished = false;
  bool FCancelled = false;
};
using INetResponse = std::shared_ptr<TNetResponse>;

struct TCloudTask {
  int TimeOut = 0;  // milliseconds: the caller's wait, the connection and the response time-out
  std::vector<TParamLine> ParamsText;
  TParametersTask Prms;
  INetResponse Response;
  // The engine's signal that ends cloud calls (the transfer is aborted); outlives the task.
  const common::TStopSignal* Stop = nullptr;
  // The cloud client's kept-alive connections, shared with the task because it may outlive the call.
  std::shared_ptr<common::THttpConnectionPool> Connections;
  std::string CaFile;  // the CA_FILE setting
};

// Rules every cloud request shares.
// A token that travels in the "authorization" header (it holds "Bearer") rather than as api_token.
bool IsBearerToken(std::string_view AToken);
// <API base>/api/v2/<AMethod>, plus "?api_token=" and the URL-encoded token when ATokenInQuery.
std::string CloudUrl(const std::string& AMethod, const std::string& AToken, bool ATokenInQuery);
// The developer-id header: "Rivonex" without a caller's developer-id, else "RV:" + it.
std::string DeveloperIdHeader(const TParamList& AParams);
// The HTTP request the task sends.
THttpRequest CloudHttpRequest(const TCloudTask& ATask);
// The task body: sends the request, stores any answer in the holder and always finishes it.
void RunCloudTask(const TCloudTask& ATask);

}  // namespace rivonex::engine
