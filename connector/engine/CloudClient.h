#pragma once
// The one way the connector talks to the cloud fiscal service. It owns every rule of that talk:
// the base address (config.ini, by test mode), the "/api/v2/" prefix, where the access token
// travels (an "authorization" header for a Bearer token, else the form field or the query), the
// token replacement map, the identification headers, the time-out (TIME_OUT seconds) that bounds
// every call, artefact downloads included, the certificates it trusts (the system's and CA_FILE),
// and its kept-alive connections: calls from any thread reuse an open connection to the service.
// Any thread may call it.

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/AppIdentity.h"
#include "common/Clock.h"
#include "common/HttpClient.h"
#include "common/ParamList.h"
#include "common/Refusal.h"
#include "connector/engine/CloudTask.h"

namespace rivonex::engine {

using common::TAppIdentity;
using common::TParamList;
using common::TRefusal;

class TTaskPool;
class TTokenReplacements;

// The answer to a request whose cloud call the connector's shut-down cancelled (and to every
// request while it stops): {"message":"Rivonex зупиняється...","type":"INFO"}.
TRefusal StoppingRefusal();

// What one API call gave back: the service's status and body, or (status 500) the refusal that
// stands for an answer that did not arrive in time or at all, or that was cancelled.
struct TCloudReply {
  int Status = 0;
  std::string Body;
  std::optional<TRefusal> NoAnswer;
};

class TCloudClient {
public:
  // AStop: the engine's signal that cancels cloud calls (see Cancel); it outlives the client and
  // every task the client starts.
  TCloudClient(TAppIdentity AIdentity, const TTokenReplacements& AReplacements, TTaskPool& ATasks,
               common::TStopSignal& AStop);

  // Sends every line of AParams to AMethod (the path below "api/v2/") as a form POST, or as a GET
  // when DEV_COMMAND says "GET". Runs on the task pool and waits at most TIME_OUT seconds; a late
  // answer is dropped. Once cancelled (Cancel), it returns at once with the StoppingRefusal as
  // NoAnswer, and sends nothing when it was cancelled before. Logs the exchange under num_fiscal.
  // Never raises for transport failures.
  TCloudReply Send(const std::string& AMethod, const TParamList& AParams);
  // The request Send would make, without sending it.
  TCloudTask MakeTask(const std::string& AMethod, const TParamList& AParams) const;

  // A receipt artefact (QR, PDF, text) of AMethod, fetched with GET and no body within TIME_OUT
  // seconds: the bytes on status 200, nothing on any other status. Raises EHttpTransportError
  // when no answer arrived, common::EHttpCancelled when Cancel ended it or came before it.
  std::optional<std::string> Download(const std::string& AMethod, const TParamList& AParams) const;
  // The update service's package for this version: GET <UPDATE_HOST>/rivonex/download?AQuery with
  // the identity headers, the bytes on status 200 (a newer version exists), nothing otherwise.
  // Raises as Download does.
  std::optional<std::string> DownloadUpdate(const std::string& AQuery) const;

  // Cancels cloud calls for good: transfers in progress are aborted (within about a second),
  // callers waiting in Send stop waiting now, and later calls are not made. Any thread may call it.
  void Cancel();

  const TAppIdentity& Identity() const { return FIdentity; }

private:
  // A GET of AUrl for bytes, with the identity headers; the body on status 200.
  std::optional<std::string> DownloadBytes(const std::string& AUrl, const std::string& ABearer,
                                           const std::string& ADeveloperId) const;
  // Registers a call's answer holder so that Cancel wakes its caller; false once cancelled.
  bool Track(const INetResponse& AResponse);
  void Untrack(const INetResponse& AResponse);

  const TAppIdentity FIdentity;
  const TTokenReplacements& FReplacements;
  TTaskPool& FTasks;
  common::TStopSignal& FStop;
  const std::shared_ptr<common::THttpConnectionPool> FConnections = std::make_shared<common::THttpConnectionPool>();
  std::mutex FInFlightLock;
  std::set<INetResponse> FInFlight;  // the holders of the calls that callers wait for in Send
};

}  // namespace rivonex::engine
