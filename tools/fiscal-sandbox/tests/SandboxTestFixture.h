/*
 * Supplies the TSandboxTest fixture: each test gets a temporary directory, a fresh sandbox server
 * with default options and a control client for its base URL. Call sends requests under /api/v2/
 * the way the connector does, and JsonOf and TextAt read the answers. FServer is declared before
 * FControl, whose initializer reads the server's URL, so their order must stay.
 */
#pragma once
// An in-process sandbox on a free loopback port, called over real HTTP as the connector would.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/CloudAnswer.h"
#include "common/HttpClient.h"
#include "common/Json.h"
#include "tests/support/TestSupport.h"
#include "tools/fiscal-sandbox/SandboxControl.h"
#include "tools/fiscal-sandbox/SandboxRequest.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

namespace sandbox {

using common::THttpResponse;
using common::TJsonValue;

// The sale most tests issue: register 4000123, one product 2 × 12.50 = 25.00, paid 25.00 in cash,
// so every total agrees.
inline const TFieldList kSale{{"api_token", "tok"},
                              {"num_fiscal", "4000123"},
                              {"local_number", "17"},
                              {"total_sum", "25.00"},
                              {"products[0][name]", "Хліб житній"},
                              {"products[0][amount]", "2"},
                              {"products[0][price]", "12.50"},
                              {"products[0][cost]", "25.00"},
                              {"payments[0][code]", "0"},
                              {"payments[0][name]", "Готівка"},
                              {"payments[0][sum]", "25.00"}};

// The parsed JSON of an answer; raises when it is none.
inline TJsonValue JsonOf(const THttpResponse& AResponse) {
  std::optional<TJsonValue> Json = common::ParseJson(AResponse.Body);
  if (!Json) throw std::runtime_error("no JSON: " + AResponse.Body);
  return std::move(*Json);
}

// The text of the member at a path of names ("user_signature", "full_name"); empty when absent.
inline std::string TextAt(const TJsonValue& AJson, std::initializer_list<std::string_view> APath) {
  // A missing name at any step gives an empty string, so an absent member and an empty value look
  // the same.
  const TJsonValue* Value = &AJson;
  for (std::string_view Name : APath)
    if (!(Value = Value->Find(Name))) return {};
  return Value->ValueText();
}

class TSandboxTest : public ::testing::Test {
protected:
  // Every call gets a 10-second timeout and the given headers; only POST sends the form
  // URL-encoded with its content type, so other methods ignore AForm and carry their query in
  // APath.
  THttpResponse Call(const std::string& AMethod, const std::string& APath, const TFieldList& AForm = {},
                     const std::vector<std::pair<std::string, std::string>>& AHeaders = {}) const {
    common::THttpRequest Request;
    Request.Method = AMethod;
    Request.Url = FServer->BaseUrl() + "/api/v2/" + APath;
    Request.TimeoutMs = 10000;
    Request.Headers = AHeaders;
    if (AMethod == "POST") {
      std::vector<common::TParamLine> Lines;
      for (const auto& [Name, Value] : AForm) Lines.push_back({Name, Value});
      Request.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      Request.Body = common::FormUrlEncode(Lines);
    }
    return common::HttpPerform(Request);
  }
  THttpResponse Post(const std::string& APath, const TFieldList& AForm) const { return Call("POST", APath, AForm); }

  // Issues the sale above and returns the answer.
  std::string Sale() const {
    // A refused sale throws, so tests that depend on one stop at once.
    const THttpResponse Response = Call("POST", "check/sale", kSale);
    if (Response.Status != 200) throw std::runtime_error("sale refused: " + Response.Body);
    return Response.Body;
  }

  testsupport::TTempDir FDir;
  std::unique_ptr<TSandboxServer> FServer = std::make_unique<TSandboxServer>(TSandboxOptions{});
  TSandboxControl FControl{FServer->BaseUrl()};
};

}  // namespace sandbox
