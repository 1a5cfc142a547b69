#include "tools/fiscal-sandbox/SandboxControl.h"

#include <stdexcept>

#include "common/HttpClient.h"

namespace sandbox {

using namespace common;

namespace {
constexpr long kControlTimeOutMs = 10000;
}

void TSandboxControl::AddFault(const std::string& AFaultJson) const { Call("POST", "/sandbox/faults", AFaultJson); }

void TSandboxControl::Reset() const { Call("POST", "/sandbox/reset", ""); }

TJsonValue TSandboxControl::Requests() const {
  std::optional<TJsonValue> Requests = ParseJson(Call("GET", "/sandbox/requests", ""));
  if (!Requests || !Requests->IsArray()) throw std::runtime_error("the sandbox answered no request list");
  return std::move(*Requests);
}

std::string TSandboxControl::Call(const std::string& AMethod, const std::string& APath, const std::string& ABody) const {
  THttpRequest Request;
  Request.Method = AMethod;
  Request.Url = FBaseUrl + APath;
  Request.Body = ABody;
  Request.TimeoutMs = kControlTimeOutMs;
  Request.Headers.emplace_back("Content-Type", "application/json");
  THttpResponse Response = HttpPerform(Request);
  if (Response.Status != 200)
    throw std::runtime_error(AMethod + " " + APath + " answered " + std::to_string(Response.Status) + ": " + Response.Body);
  return std::move(Response.Body);
}

}  // namespace sandbox
