#include "tools/fiscal-sandbox/SandboxServer.h"

#include <httplib.h>

#include "common/ParamList.h"
#include "common/service/HttpService.h"

namespace sandbox {

using namespace common;

namespace {

// Enough workers that scripted delays on some requests never hold up the others.
constexpr size_t kWorkerThreads = 32;
constexpr std::string_view kApiPrefix = "/api/v2/";

// Connection facts that the HTTP library files among the headers; no client sent them.
bool IsConnectionPseudoHeader(const std::string& AName) {
  return AName == "REMOTE_ADDR" || AName == "REMOTE_PORT" || AName == "LOCAL_ADDR" || AName == "LOCAL_PORT";
}

TSandboxRequest SandboxRequest(const httplib::Request& ARequest) {
  TSandboxRequest Request;
  Request.Method = ARequest.method;
  Request.Path = ARequest.path.substr(kApiPrefix.size());
  const size_t Question = ARequest.target.find('?');
  if (Question != std::string::npos) Request.Query = ARequest.target.substr(Question + 1);
  Request.QueryFields = ParseFormText(Request.Query);
  for (const auto& [Name, Value] : ARequest.headers)
    if (!IsConnectionPseudoHeader(Name)) Request.Headers.emplace_back(LowerAscii(Name), Value);
  Request.Body = ARequest.body;
  if (ARequest.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    Request.FormFields = ParseFormText(Request.Body);
  return Request;
}

void Answer(httplib::Response& AResponse, const TSandboxAnswer& AAnswer) {
  AResponse.status = AAnswer.Status;
  AResponse.set_content(AAnswer.Body, AAnswer.ContentType.c_str());
}

std::string FaultContentType(const std::string& ABody) {
  return ParseJson(ABody) ? "application/json" : "text/plain; charset=utf-8";
}

}  // namespace

TSandboxServer::TSandboxServer(TSandboxOptions AOptions)
    : FOptions(std::move(AOptions)), FState(FOptions.StateFile) {
  auto Server = std::make_unique<httplib::Server>();
  Server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  const std::string ApiPattern = std::string(kApiPrefix) + ".*";
  const auto Api = [this](const httplib::Request& ARequest, httplib::Response& AResponse) { HandleApi(ARequest, AResponse); };
  Server->Get(ApiPattern, Api);
  Server->Post(ApiPattern, Api);
  Server->Post("/sandbox/faults", [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
    HandleFaults(ARequest, AResponse);
  });
  Server->Post("/sandbox/reset", [this](const httplib::Request&, httplib::Response& AResponse) { HandleReset(AResponse); });
  Server->Get("/sandbox/requests",
              [this](const httplib::Request&, httplib::Response& AResponse) { HandleRequests(AResponse); });

  FServer = std::make_unique<THttpService>(std::move(Server), FOptions.Host, FOptions.Port);
}

TSandboxServer::~TSandboxServer() {
  FFaults.ShutDown();
  FServer->Stop();
}

int TSandboxServer::Port() const { return FServer->Port(); }

std::string TSandboxServer::BaseUrl() const { return "http://" + FOptions.Host + ":" + std::to_string(Port()); }

void TSandboxServer::HandleApi(const httplib::Request& ARequest, httplib::Response& AResponse) {
  const TSandboxRequest Request = SandboxRequest(ARequest);
  FJournal.Record(Request);
  if (const std::optional<TFault> Fault = FFaults.Take(Request.Path)) {
    FFaults.Delay(Fault->DelayMs);
    if (Fault->Status != 0) return Answer(AResponse, {Fault->Status, FaultContentType(Fault->Body), Fault->Body});
  }
  if (Request.Token().empty()) return Answer(AResponse, MessageAnswer(401, "Відсутній токен доступу"));
  try {
    Answer(AResponse, ApiAnswer({FState, FOptions.TaxCheckBase}, Request));
  } catch (const std::exception& E) {
    Answer(AResponse, MessageAnswer(500, E.what()));
  }
}

void TSandboxServer::HandleFaults(const httplib::Request& ARequest, httplib::Response& AResponse) {
  try {
    FFaults.Add(ParseFault(ARequest.body));
    Answer(AResponse, MessageAnswer(200, "OK"));
  } catch (const std::invalid_argument& E) {
    Answer(AResponse, MessageAnswer(400, E.what()));
  }
}

void TSandboxServer::HandleReset(httplib::Response& AResponse) {
  FFaults.Clear();
  FJournal.Clear();
  FState.Reset();
  Answer(AResponse, MessageAnswer(200, "OK"));
}

void TSandboxServer::HandleRequests(httplib::Response& AResponse) {
  Answer(AResponse, {200, "application/json", WriteJson(FJournal.Json())});
}

}  // namespace sandbox
