/*
 * Fetches one artefact with a GET that carries the program's identification headers, and hands
 * back its bytes only for status 200; transport failures from HttpPerform pass through as
 * exceptions.
 */
#include "common/Download.h"

#include "common/HttpClient.h"

namespace common {

bool DownloadToStream(const std::string& AUrl, const TParamList* AList, const TAppIdentity& AIdentity,
                      std::string& ABody) {
  THttpRequest Request;
  Request.Url = AUrl;
  Request.Headers.emplace_back("user-agent", "Rivonex");
  if (AList) {
    const std::string Token = AList->Value("api_token");
    if (Token.find("Bearer") != std::string::npos) Request.Headers.emplace_back("authorization", Token);
    const std::string DeveloperId = AList->Value("developer-id");
    // The header is sent even without a developer-id, then with a fixed default value instead of
    // the prefixed id.
    Request.Headers.emplace_back("developer-id", DeveloperId.empty() ? "Rivonex" : "RV:" + DeveloperId);
  }
  Request.Headers.emplace_back("rv-session-id", AIdentity.SessionId);
  Request.Headers.emplace_back("rivonex-ver", AIdentity.Version);
  Request.Headers.emplace_back("Accept", "application/octet-stream");

  THttpResponse Response = HttpPerform(Request);
  if (Response.Status != 200) {
    ABody.clear();
    return false;
  }
  ABody = std::move(Response.Body);
  return true;
}

}  // namespace common
