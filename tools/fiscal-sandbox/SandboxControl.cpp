/*
 * Drives a running sandbox over HTTP for tests and scripts. Each public method is one request
 * through Call, which joins the path to the base URL and sends the body with a JSON content type
 * unless told otherwise. Call turns any status but 200 into std::runtime_error carrying the
 * method, path, status and body. The two list readers go through JsonArray, which also rejects an
 * answer that is not a JSON array. IssueReceipt alone talks to the service API rather than the
 * control API: it posts a form-encoded one-product cash sale and returns the id from the answer.
 */
#include "tools/fiscal-sandbox/SandboxControl.h"

#include <stdexcept>

#include "common/CloudAnswer.h"
#include "common/HttpClient.h"

namespace sandbox {

using namespace common;

namespace {
// Each control call, including IssueReceipt's sale, gives up after 10 seconds.
constexpr long kControlTimeOutMs = 10000;
}

void TSandboxControl::AddFault(const std::string& AFaultJson) const { Call("POST", "/sandbox/faults", AFaultJson); }

void TSandboxControl::ChangeSettings(const std::string& ASettingsJson) const {
  Call("POST", "/sandbox/settings", ASettingsJson);
}

void TSandboxControl::SetOutage(bool AOn) const {
  Call("POST", "/sandbox/outage", AOn ? R"({"on":true})" : R"({"on":false})");
}

void TSandboxControl::ChangeRegister(const std::string& AChangeJson) const {
  Call("POST", "/sandbox/registers", AChangeJson);
}

TJsonValue TSandboxControl::Registers() const { return JsonArray("/sandbox/registers"); }

void TSandboxControl::Reset() const { Call("POST", "/sandbox/reset", ""); }

TJsonValue TSandboxControl::Requests() const { return JsonArray("/sandbox/requests"); }

TJsonValue TSandboxControl::JsonArray(const std::string& APath) const {
  std::optional<TJsonValue> List = ParseJson(Call("GET", APath, ""));
  if (!List || !List->IsArray()) throw std::runtime_error("the sandbox answered no list at " + APath);
  return std::move(*List);
}

std::string TSandboxControl::IssueReceipt() const {
  const std::string Sale = FormUrlEncode({{"api_token", "tok"}, {"num_fiscal", "4000"}, {"total_sum", "10.00"},
                                          {"products[0][name]", "Milk"}, {"products[0][amount]", "1"},
                                          {"products[0][price]", "10.00"}, {"products[0][cost]", "10.00"},
                                          {"payments[0][code]", "0"}, {"payments[0][name]", "Cash"},
                                          {"payments[0][sum]", "10.00"}});
  const std::string Id = JsonField(Call("POST", "/api/v2/check/sale", Sale, "application/x-www-form-urlencoded"), "id");
  // An answer whose "id" comes back empty counts as a failed sale, even though its status was 200.
  if (Id.empty()) throw std::runtime_error("the sandbox issued no receipt");
  return Id;
}

std::string TSandboxControl::Call(const std::string& AMethod, const std::string& APath, const std::string& ABody,
                                  const std::string& AContentType) const {
  THttpRequest Request;
  Request.Method = AMethod;
  Request.Url = FBaseUrl + APath;
  Request.Body = ABody;
  Request.TimeoutMs = kControlTimeOutMs;
  Request.CaFile = FCaFile;
  Request.Headers.emplace_back("Content-Type", AContentType);
  THttpResponse Response = HttpPerform(Request);
  if (Response.Status != 200)
    throw std::runtime_error(AMethod + " " + APath + " answered " + std::to_string(Response.Status) + ": " + Response.Body);
  return std::move(Response.Body);
}

}  // namespace sandbox
