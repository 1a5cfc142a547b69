/*
 * Runs the sandbox as an HTTP service. Handle sends each GET or POST under the API prefix to the
 * cloud API and sends the other known paths to the control handlers; anything else gets 404. An
 * API request is converted into a TSandboxRequest and then passes the outage hold, the journal,
 * the base latency, any scripted fault and the token check, in that order. Only then does it reach
 * ApiAnswer, with a context built from the shared state and a copy of the settings. Control
 * handlers parse their bodies, change the fault book, settings, registers or journal, and turn
 * std::invalid_argument into 400.
 */
#include "tools/fiscal-sandbox/SandboxServer.h"

#include <algorithm>

#include "common/Json.h"
#include "common/ParamList.h"
#include "common/service/HttpService.h"

namespace sandbox {

using namespace common;

namespace {

constexpr std::string_view kApiPrefix = "/api/v2/";

TSandboxRequest SandboxRequest(const TServiceRequest& ARequest) {
  TSandboxRequest Request;
  Request.Method = ARequest.Method;
  // This is only reached when the path starts with kApiPrefix, so exactly the prefix is dropped:
  // "/api/v2/authenticate" becomes "authenticate", the form that HandleApi and the fault book
  // compare against.
  Request.Path = ARequest.Path().substr(kApiPrefix.size());
  Request.Query = ARequest.Query();
  Request.QueryFields = ParseFormText(Request.Query);
  // Names are lower-cased and then stable-sorted, so repeated headers keep their arrival order
  // among themselves, and names compare without regard to the case the client sent.
  for (const auto& [Name, Value] : ARequest.Headers) Request.Headers.emplace_back(LowerAscii(Name), Value);
  std::stable_sort(Request.Headers.begin(), Request.Headers.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  Request.Body = ARequest.Body;
  Request.Connection = ARequest.Connection;
  // Form fields are parsed only for a urlencoded body; starts_with lets a trailing charset
  // parameter through. Any other body stays raw in Body.
  if (ARequest.Header("Content-Type").starts_with("application/x-www-form-urlencoded"))
    Request.FormFields = ParseFormText(Request.Body);
  return Request;
}

TServiceAnswer Answer(const TSandboxAnswer& AAnswer) { return {AAnswer.Status, AAnswer.ContentType, AAnswer.Body, {}}; }

// A scripted fault body that parses as JSON is labelled JSON; anything else, such as a bare word,
// goes out as UTF-8 text.
std::string FaultContentType(const std::string& ABody) {
  return ParseJson(ABody) ? "application/json" : "text/plain; charset=utf-8";
}

}  // namespace

TSandboxServer::TSandboxServer(TSandboxOptions AOptions)
    : FOptions(std::move(AOptions)), FState(FOptions.StateFile) {
  FServer = std::make_unique<THttpService>(
      [this](TServiceRequest& ARequest) { return Handle(ARequest); },
      [](THttpRefusal ARefusal) { return Answer(MessageAnswer(RefusalStatus(ARefusal), "Запит відхилено")); },
      FOptions.Host, FOptions.Port, THttpLimits{}, FOptions.Tls);
}

TSandboxServer::~TSandboxServer() {
  // The fault book is shut down before the server stops, so scripted delays in progress end first.
  FFaults.ShutDown();
  FServer->Stop();
}

int TSandboxServer::Port() const { return FServer->Port(); }

std::string TSandboxServer::BaseUrl() const {
  const std::string Scheme = FOptions.Tls.CertificateFile.empty() ? "http://" : "https://";
  return Scheme + FOptions.Host + ":" + std::to_string(Port());
}

TServiceAnswer TSandboxServer::Handle(const TServiceRequest& ARequest) {
  const std::string Path = ARequest.Path();
  const bool Get = ARequest.Method == "GET", Post = ARequest.Method == "POST";
  // API paths take only GET and POST. Any other method, like a control path with the wrong method,
  // falls through to 404.
  if (Path.starts_with(kApiPrefix) && (Get || Post)) return HandleApi(SandboxRequest(ARequest));
  if (Path == "/sandbox/faults" && Post) return HandleFaults(ARequest.Body);
  if (Path == "/sandbox/settings" && Post) return HandleSettings(ARequest.Body);
  if (Path == "/sandbox/registers" && Post) return HandleRegisterChange(ARequest.Body);
  if (Path == "/sandbox/registers" && Get) return RegistersAnswer();
  if (Path == "/sandbox/outage" && Post) return HandleOutage(ARequest.Body);
  if (Path == "/sandbox/reset" && Post) return HandleReset();
  if (Path == "/sandbox/requests" && Get) return Answer({200, "application/json", WriteJson(FJournal.Json())});
  return Answer(MessageAnswer(404, "Невідомий шлях"));
}

TServiceAnswer TSandboxServer::HandleApi(const TSandboxRequest& ARequest) {
  // A request of an outage never reached the service: it is not recorded and changes nothing.
  if (FFaults.HoldDuringOutage()) return Answer(MessageAnswer(503, "Сервіс недоступний"));
  // Recording comes before the latency, the fault and the token check, so a request answered by a
  // fault or refused for its token still shows in /sandbox/requests.
  FJournal.Record(ARequest);
  FFaults.Delay(FOptions.LatencyMs);
  // Faults are looked up by the API path without the prefix. A fault with status 0 only adds its
  // delay and then lets the request reach its normal answer.
  if (const std::optional<TFault> Fault = FFaults.Take(ARequest.Path)) {
    FFaults.Delay(Fault->DelayMs);
    if (Fault->Status != 0) return Answer({Fault->Status, FaultContentType(Fault->Body), Fault->Body});
  }
  // Log-in is the one method called before there is a token.
  if (ARequest.Token().empty() && ARequest.Path != "authenticate")
    return Answer(MessageAnswer(401, "Відсутній токен доступу"));
  try {
    // Settings() copies the settings under the lock, so a concurrent change through
    // /sandbox/settings cannot alter them partway through one answer.
    return Answer(ApiAnswer({FState, Settings(), FOptions.TaxCheckBase}, ARequest));
  } catch (const std::exception& E) {
    // An exception that escapes ApiAnswer becomes 500 carrying its text.
    return Answer(MessageAnswer(500, E.what()));
  }
}

TServiceAnswer TSandboxServer::HandleFaults(const std::string& ABody) {
  try {
    // A body that ParseFault rejects gives 400 and adds no fault.
    FFaults.Add(ParseFault(ABody));
    return Answer(MessageAnswer(200, "OK"));
  } catch (const std::invalid_argument& E) {
    return Answer(MessageAnswer(400, E.what()));
  }
}

TServiceAnswer TSandboxServer::HandleSettings(const std::string& ABody) {
  try {
    std::lock_guard Guard(FSettingsLock);
    // ApplySettings writes FSettings only once the whole body is valid, so a 400 leaves the
    // settings as they were.
    ApplySettings(ABody, FSettings);
    return Answer(MessageAnswer(200, "OK"));
  } catch (const std::invalid_argument& E) {
    return Answer(MessageAnswer(400, E.what()));
  }
}

TServiceAnswer TSandboxServer::HandleRegisterChange(const std::string& ABody) {
  try {
    std::string FiscalNum;
    // FiscalNum is filled only when the body passes, so a 400 changes no register.
    const TRegisterChange Change = ParseRegisterChange(ABody, FiscalNum);
    FState.Change(FiscalNum, Change);
    return Answer(MessageAnswer(200, "OK"));
  } catch (const std::invalid_argument& E) {
    return Answer(MessageAnswer(400, E.what()));
  }
}

TServiceAnswer TSandboxServer::RegistersAnswer() const {
  TJsonValue Registers = TJsonValue::Array();
  for (const TRegister& Register : FState.Registers()) Registers.Push(RegisterJson(Register));
  return Answer({200, "application/json", WriteJson(Registers)});
}

TServiceSettings TSandboxServer::Settings() const {
  std::lock_guard Guard(FSettingsLock);
  return FSettings;
}

TServiceAnswer TSandboxServer::HandleOutage(const std::string& ABody) {
  const std::optional<TJsonValue> Switch = ParseJson(ABody);
  // Find is called only on an object. A body that is not JSON, or not an object, yields null and
  // the 400 below.
  const TJsonValue* On = Switch && Switch->IsObject() ? Switch->Find("on") : nullptr;
  if (!On || !On->IsBool()) return Answer(MessageAnswer(400, "Очікується {\"on\": true або false}"));
  FFaults.SetOutage(On->AsBool());
  return Answer(MessageAnswer(200, "OK"));
}

TServiceAnswer TSandboxServer::HandleReset() {
  {
    // The settings lock is released before the other parts are cleared. FState.Reset also rewrites
    // the state file when one is set.
    std::lock_guard Guard(FSettingsLock);
    FSettings = {};
  }
  FFaults.Clear();
  FJournal.Clear();
  FState.Reset();
  return Answer(MessageAnswer(200, "OK"));
}

}  // namespace sandbox
