/*
 * Carries out every cloud call. Send builds a task with MakeTask, registers its answer holder,
 * runs the task on the pool and waits up to the time-out. It then turns the outcome into a
 * TCloudReply: stopping, no answer, or the status and body. Cancel and Track share FInFlightLock
 * and FStop, so a call either registers before Cancel and is aborted by it, or sees the stop and
 * is never sent. Downloads skip the pool and call HttpPerform directly, with the same time-out,
 * stop signal, connection pool and certificates.
 */
#include "connector/engine/CloudClient.h"

#include <chrono>

#include "common/CloudAnswer.h"
#include "common/HttpClient.h"
#include "common/JsonParams.h"
#include "common/Log.h"
#include "common/Numbers.h"
#include "connector/engine/TaskPool.h"
#include "connector/engine/TokenReplacements.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TParam = store::TParam;

namespace {

// The status Send reports when no answer is available, whether it was cancelled or never arrived.
constexpr int kStatusNoAnswer = 500;

// TIME_OUT is configured in seconds; the tasks and requests take milliseconds.
int TimeOutMs() { return TParam::GetTimeOut() * 1000; }

}  // namespace

TRefusal StoppingRefusal() { return {"Rivonex зупиняється...", tmInfo}; }

TCloudClient::TCloudClient(TAppIdentity AIdentity, const TTokenReplacements& AReplacements, TTaskPool& ATasks,
                           TStopSignal& AStop)
    : FIdentity(std::move(AIdentity)), FReplacements(AReplacements), FTasks(ATasks), FStop(AStop) {}

void TCloudClient::Cancel() {
  // The stop is set under the same lock Track takes, so no call can register between setting the
  // stop and cancelling the tracked ones.
  std::lock_guard Guard(FInFlightLock);
  FStop.Request();
  for (const INetResponse& Response : FInFlight) Response->Cancel();
}

bool TCloudClient::Track(const INetResponse& AResponse) {
  std::lock_guard Guard(FInFlightLock);
  // False sends Send back with the stopping refusal before anything runs.
  if (FStop.Requested()) return false;
  FInFlight.insert(AResponse);
  return true;
}

void TCloudClient::Untrack(const INetResponse& AResponse) {
  std::lock_guard Guard(FInFlightLock);
  FInFlight.erase(AResponse);
}

TCloudTask TCloudClient::MakeTask(const std::string& AMethod, const TParamList& AParams) const {
  TCloudTask Task;
  Task.TimeOut = TimeOutMs();
  Task.Response = std::make_shared<TNetResponse>();
  Task.Stop = &FStop;
  Task.Connections = FConnections;
  Task.CaFile = TParam::GetCaFile();

  TParametersTask& Prms = Task.Prms;
  Prms.ptFiscalNum = AParams.Value("num_fiscal");
  Prms.ptIsGetCommand = SameTextAscii(Trim(AParams.Value("DEV_COMMAND")), "GET");
  Prms.ptTokenName = AParams.Value("api_token");
  // The replacement is applied before the Bearer test and the URL are made, so the replaced token
  // decides where the token travels.
  if (std::optional<std::string> NewToken = FReplacements.Find(Prms.ptTokenName)) Prms.ptTokenName = std::move(*NewToken);
  Prms.ptIsBearer = IsBearerToken(Prms.ptTokenName);
  // The third argument is true only for a GET with a non-Bearer token.
  Prms.ptURL = CloudUrl(AMethod, Prms.ptTokenName, Prms.ptIsGetCommand && !Prms.ptIsBearer);
  Prms.ptVerDriver1S = AParams.Value("1s-driver-ver");
  Prms.ptVerQuedrin = AParams.Value("quedrin-ver");
  Prms.ptDeveloperID = DeveloperIdHeader(AParams);
  Prms.ptAppID = TParam::GetAppId();
  Prms.ptAppName = "Rivonex";
  Prms.ptAppVer = FIdentity.Version;
  Prms.ptSessionID = FIdentity.SessionId;

  // Values travel on one line inside the connector; the service gets their real line breaks.
  Task.ParamsText.reserve(AParams.Size());
  for (const TParamLine& Line : AParams.Lines())
    Task.ParamsText.push_back({MultiLineText(Line.Name), MultiLineText(Line.Value)});
  return Task;
}

TCloudReply TCloudClient::Send(const std::string& AMethod, const TParamList& AParams) {
  TCloudTask Task = MakeTask(AMethod, AParams);
  // Keeps its own handle on the shared answer holder, since the task itself is moved into the
  // pool.
  const INetResponse Response = Task.Response;
  const int TimeOut = Task.TimeOut;
  const std::string FiscalNum = Task.Prms.ptFiscalNum;
  const std::string Command = Task.Prms.ptIsGetCommand ? "Get" : "Post";

  Log(FiscalNum, "Передача команди " + Command, tmDebug);
  if (!Track(Response)) {
    Log(FiscalNum, "Команду " + Command + " не передано: " + StoppingRefusal().Message, tmWarning);
    return {kStatusNoAnswer, {}, StoppingRefusal()};
  }
  const auto Started = std::chrono::steady_clock::now();
  // The task owns copies of everything it touches: it may still run after this call gave up.
  FTasks.Run([Task = std::move(Task)] { RunCloudTask(Task); });
  // The wait ends at the time-out or on Cancel, and the holder is untracked either way.
  const bool TimedOut = !Response->WaitFinished(TimeOut);
  Untrack(Response);
  const auto Elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Started).count();
  Log(FiscalNum, std::string("Timeout Canceled: ") + (TimedOut ? "True" : "False"), tmDebug);
  Log(FiscalNum,
      "Час на виконання команди " + Command + ": " + std::to_string(Elapsed / 1000) + " сек. " +
          std::to_string(Elapsed % 1000) + " мс.",
      tmDebug);

  // Checked before the time-out case, so an aborted call is reported as stopping and not as a
  // time-out.
  if (Response->GetStatusCode() == 0 && Response->Cancelled()) {
    Log(FiscalNum, "Команду " + Command + " скасовано: " + StoppingRefusal().Message, tmWarning);
    return {kStatusNoAnswer, {}, StoppingRefusal()};
  }
  // Once the wait has timed out, the answer is dropped even if a status arrives later.
  if (TimedOut || Response->GetStatusCode() == 0) {
    TRefusal NoAnswer{"FN_" + AMethod + "Error receiving data: (12002) The operation timed out", tmWarning};
    Log(FiscalNum, NoAnswer.Message, tmWarning);
    return {kStatusNoAnswer, {}, std::move(NoAnswer)};
  }

  // Any status the service gave, non-200 included, is returned with its body and an empty
  // NoAnswer.
  TCloudReply Reply{Response->GetStatusCode(), Response->GetContent(), std::nullopt};
  const std::string StatusText = std::to_string(Reply.Status);
  Log(FiscalNum,
      StatusText + "_RESPONSE(" + AMethod + "," + AParams.Value("action_type") + "," + AParams.Value("local_number") +
          "," + AParams.Value("offline_id") + "): " + Reply.Body,
      tmDebug);
  if (Reply.Status != 200)
    Log(FiscalNum, StatusText + "_RESPONSE(" + AMethod + "): " + ServerErrorText(Reply.Body), tmError);
  return Reply;
}

std::optional<std::string> TCloudClient::Download(const std::string& AMethod, const TParamList& AParams) const {
  const std::string Token = AParams.Value("api_token");
  const bool Bearer = IsBearerToken(Token);
  // A Bearer token goes in the authorization header; any other token goes through CloudUrl with
  // its third argument set.
  return DownloadBytes(CloudUrl(AMethod, Token, !Bearer), Bearer ? Token : "", DeveloperIdHeader(AParams));
}

std::optional<std::string> TCloudClient::DownloadUpdate(const std::string& AQuery) const {
  // Update downloads send no token and no developer id, so only the identity headers go out.
  return DownloadBytes(TParam::GetUpdateBaseUrl() + "/rivonex/download?" + AQuery, "", "");
}

std::optional<std::string> TCloudClient::DownloadBytes(const std::string& AUrl, const std::string& ABearer,
                                                       const std::string& ADeveloperId) const {
  THttpRequest Request;
  Request.Url = AUrl;
  Request.TimeoutMs = TimeOutMs();
  Request.Stop = &FStop;
  Request.Connections = FConnections;
  Request.CaFile = TParam::GetCaFile();
  Request.Headers.emplace_back("user-agent", "Rivonex");
  // An empty bearer or developer id adds no header.
  if (!ABearer.empty()) Request.Headers.emplace_back("authorization", ABearer);
  if (!ADeveloperId.empty()) Request.Headers.emplace_back("developer-id", ADeveloperId);
  Request.Headers.emplace_back("rv-session-id", FIdentity.SessionId);
  Request.Headers.emplace_back("rivonex-ver", FIdentity.Version);
  Request.Headers.emplace_back("Accept", "application/octet-stream");

  THttpResponse Response = HttpPerform(Request);
  // A non-200 status gives nothing.
  if (Response.Status != 200) return std::nullopt;
  return std::move(Response.Body);
}

}  // namespace rivonex::engine
