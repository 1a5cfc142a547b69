/*
 * Sends one JSON POST to the connector with identity headers and fixed time-outs. It rebuilds the
 * URL and developer-id from the settings on each call and reduces the response to a success flag
 * and its body.
 */
#include "emulator/translation/ConnectorClient.h"

#include "common/HttpClient.h"
#include "common/ParamList.h"

namespace quedrin {

namespace {

constexpr std::string_view kProgramId = "Quedrin";
constexpr long kConnectTimeoutMs = 10000;
constexpr long kAnswerTimeoutMs = 45000;
constexpr long kStatusOk = 200;

}  // namespace

std::string DeveloperId(std::string_view ADevId) {
  // E.g. a DEV_ID of "quedrin" gives "Quedrin", while "Shop1" gives "QD:Shop1".
  return common::SameTextAscii(ADevId, kProgramId) ? std::string(kProgramId) : "QD:" + std::string(ADevId);
}

TConnectorAnswer TConnectorClient::Post(std::string_view APath, std::string ABody) {
  common::THttpRequest Request;
  Request.Method = "POST";
  Request.Url = FSettings.Server() + std::string(APath);
  Request.Headers = {{"Content-Type", "application/json"},
                     {"Accept", "application/json"},
                     {"user-agent", std::string(kProgramId)},
                     {"developer-id", DeveloperId(FSettings.DevId())},
                     {"quedrin-ver", FVersion}};
  Request.Body = std::move(ABody);
  Request.ConnectTimeoutMs = kConnectTimeoutMs;
  Request.TimeoutMs = kAnswerTimeoutMs;
  common::THttpResponse Response = common::HttpPerform(Request);
  // For a status other than 200 the body still comes back, with FSuccess false, so the caller can
  // read the connector's own error text.
  return {Response.Status == kStatusOk, std::move(Response.Body)};
}

}  // namespace quedrin
