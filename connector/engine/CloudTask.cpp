/*
 * Turns a TCloudTask into an HTTP request, sends it and hands the answer to a waiting caller
 * through a mutex-guarded TNetResponse. The caller blocks in WaitFinished, which wakes when
 * RunCloudTask's scope guard calls Finish or when Cancel is called. RunCloudTask stores the status
 * and body with SetResponse before that guard runs, so a caller woken by Finish sees the answer.
 * The free helpers hold the rules every cloud request shares: the URL shape, the developer-id
 * header value and how a bearer token is recognised.
 */
#include "connector/engine/CloudTask.h"

#include <chrono>
#include <optional>

#include "common/HttpClient.h"
#include "common/Numbers.h"
#include "common/Log.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
using namespace rivonex::store;

namespace {

// Runs an action when the scope ends, on every path.
template <class TAction>
class TOnExit {
public:
  explicit TOnExit(TAction AAction) : FAction(std::move(AAction)) {}
  // Runs on normal return and during stack unwinding alike, which is what lets RunCloudTask reach
  // Finish even when the request throws.
  ~TOnExit() { FAction(); }
  // Copying is removed so a second copy cannot run the action a second time.
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

private:
  TAction FAction;
};

void AddHeaderWhenSet(THttpRequest& ARequest, const char* AName, const std::string& AValue) {
  // A value made only of spaces adds no header, but a value that passes is sent untrimmed.
  if (!Trim(AValue).empty()) ARequest.Headers.emplace_back(AName, AValue);
}

}  // namespace

void TNetResponse::SetResponse(int AStatusCode, std::string AContent) {
  std::lock_guard Guard(FCriticalSection);
  FStatusCode = AStatusCode;
  FContent = std::move(AContent);
}

std::string TNetResponse::GetContent() const {
  std::lock_guard Guard(FCriticalSection);
  return FContent;
}

int TNetResponse::GetStatusCode() const {
  std::lock_guard Guard(FCriticalSection);
  return FStatusCode;
}

void TNetResponse::Finish() {
  {
    std::lock_guard Guard(FCriticalSection);
    FFinished = true;
  }
  // Notifies after the lock is released; the waiter rechecks FFinished under the lock, so a notify
  // that comes before the wait starts is not lost.
  FFinishedEvent.notify_all();
}

void TNetResponse::Cancel() {
  {
    std::lock_guard Guard(FCriticalSection);
    FCancelled = true;
  }
  FFinishedEvent.notify_all();
}

bool TNetResponse::Cancelled() const {
  std::lock_guard Guard(FCriticalSection);
  return FCancelled;
}

bool TNetResponse::WaitFinished(int ATimeOutMs) const {
  std::unique_lock Guard(FCriticalSection);
  // The predicate covers spurious wakeups. The result reads FFinished only, so a cancel or a
  // timeout without a finish returns false.
  FFinishedEvent.wait_for(Guard, std::chrono::milliseconds(ATimeOutMs), [this] { return FFinished || FCancelled; });
  return FFinished;
}

// Substring match and case-sensitive: "Bearer" anywhere in the token counts, but "bearer" does
// not.
bool IsBearerToken(std::string_view AToken) { return AToken.find("Bearer") != std::string_view::npos; }

std::string CloudUrl(const std::string& AMethod, const std::string& AToken, bool ATokenInQuery) {
  std::string Url = TParam::GetApiBaseUrl() + "/api/v2/" + AMethod;
  // For example, method "ping" gives <API base>/api/v2/ping, and with ATokenInQuery the encoded
  // token is added as the only query parameter.
  if (ATokenInQuery) Url += "?api_token=" + UrlEncode(AToken);
  return Url;
}

std::string DeveloperIdHeader(const TParamList& AParams) {
  const std::string DeveloperId = AParams.Value("developer-id");
  // For example, developer-id "42" gives "RV:42".
  return DeveloperId.empty() ? "Rivonex" : "RV:" + DeveloperId;
}

THttpRequest CloudHttpRequest(const TCloudTask& ATask) {
  const TParametersTask& Prms = ATask.Prms;
  THttpRequest Request;
  // A GET carries no body, so the form with api_token below is built only for POST.
  Request.Method = Prms.ptIsGetCommand ? "GET" : "POST";
  Request.Url = Prms.ptURL;
  Request.TimeoutMs = ATask.TimeOut;
  Request.Stop = ATask.Stop;
  Request.Connections = ATask.Connections;
  Request.CaFile = ATask.CaFile;
  // The whole token text becomes the header value. A POST still also puts it into the form as
  // api_token.
  if (Prms.ptIsBearer) Request.Headers.emplace_back("authorization", Prms.ptTokenName);
  AddHeaderWhenSet(Request, "1s-driver-ver", Prms.ptVerDriver1S);
  AddHeaderWhenSet(Request, "quedrin-ver", Prms.ptVerQuedrin);
  // Unlike the two version headers above, these are added even when their value is empty.
  Request.Headers.emplace_back("user-agent", Prms.ptAppName);
  Request.Headers.emplace_back("rivonex-ver", Prms.ptAppVer);
  Request.Headers.emplace_back("app-id", Prms.ptAppID);
  Request.Headers.emplace_back("developer-id", Prms.ptDeveloperID);
  Request.Headers.emplace_back("rv-session-id", Prms.ptSessionID);
  Request.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  Request.Headers.emplace_back("Accept", "application/json");
  if (!Prms.ptIsGetCommand) {
    TParamList Form;
    for (const TParamLine& Line : ATask.ParamsText) Form.Add(Line.Name, Line.Value);
    // Set after the caller's lines are copied, so the form carries the task's token, which is
    // already the replaced one.
    Form.Set("api_token", Prms.ptTokenName);
    Request.Body = FormUrlEncode(Form.Lines());
  }
  return Request;
}

void RunCloudTask(const TCloudTask& ATask) {
  // Declared first, so it is destroyed last: after the Release guard and after SetResponse or the
  // catch block, so Finish always follows any stored answer.
  const TOnExit Finished([&ATask] { ATask.Response->Finish(); });
  // Progress marks for the failure log line: 1 request built, 2 answered, 3/4 request released,
  // 5/6 answer stored, 7 failed.
  std::string Trail = "0";
  try {
    THttpResponse Answer;
    {
      // Kept on the heap so the request can be released when the inner block ends, before the
      // answer is stored.
      auto Request = std::make_unique<THttpRequest>(CloudHttpRequest(ATask));
      Trail += "; 1";
      // Runs when the inner block ends, whether HttpPerform returns or throws. Success leaves the
      // trail "0; 1; 2; 3; 4; 5; 6", and a throw from HttpPerform leaves "0; 1; 3; 4; 7".
      const TOnExit Release([&] {
        Trail += "; 3";
        Request.reset();
        Trail += "; 4";
      });
      Answer = HttpPerform(*Request);
      Trail += "; 2";
    }
    Trail += "; 5";
    ATask.Response->SetResponse(static_cast<int>(Answer.Status), std::move(Answer.Body));
    Trail += "; 6";
  } catch (const std::exception& E) {
    Trail += "; 7";
    // The holder keeps status 0 and empty content here, so the caller sees a finished task with no
    // answer.
    Log(ATask.Prms.ptFiscalNum, "TaskException - " + Trail + ": " + E.what(), tmError);
  }
}

}  // namespace rivonex::engine
