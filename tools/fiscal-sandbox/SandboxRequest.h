#pragma once
// One request to the sandbox's API as the routes see it and as the journal records it for tests:
// everything the client sent, in the order it sent it where the wire keeps an order.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Json.h"

namespace sandbox {

using common::TJsonValue;

using TFieldList = std::vector<std::pair<std::string, std::string>>;

struct TSandboxRequest {
  std::string Method;
  std::string Path;   // below "/api/v2/", without the query
  std::string Query;  // raw text after "?"
  TFieldList QueryFields;
  TFieldList Headers;  // names in lower case, sorted by name
  TFieldList FormFields;  // of a form-urlencoded body, in body order
  std::string Body;
  std::uint64_t Connection = 0;  // the server's number of the connection it came on

  // The first form field of that name, else the first query field; empty when absent.
  std::string Field(std::string_view AName) const;
  // The caller's access token: form or query "api_token", else the "authorization" header.
  std::string Token() const;
};

// Decodes "a=1&b=x+y%21" (form and query encoding) into its fields, in order.
TFieldList ParseFormText(std::string_view AText);

TJsonValue RequestJson(const TSandboxRequest& ARequest);

// Every API request received since the last reset, oldest first.
class TRequestJournal {
public:
  void Record(const TSandboxRequest& ARequest);
  // [{"method", "path", "query", "query_fields": [[name, value]...], "headers": {name: value},
  //   "form": [[name, value]...], "body", "connection"}...]; requests with the same "connection"
  // came over one kept-alive connection.
  TJsonValue Json() const;
  void Clear();

private:
  mutable std::mutex FLock;
  std::vector<TJsonValue> FRequests;
};

}  // namespace sandbox
