/*
 * Holds the parsed shape of an API request and records it for tests. Field and Token look values
 * up by name with fallbacks, and ParseFormText splits form or query text into ordered pairs.
 * TRequestJournal turns each request into JSON through RequestJson and appends it under a mutex.
 */
#include "tools/fiscal-sandbox/SandboxRequest.h"

#include "common/HttpClient.h"

namespace sandbox {

using namespace common;

namespace {

// An absent name and an empty value both give empty text, so callers cannot tell them apart.
std::string FirstOf(const TFieldList& AFields, std::string_view AName) {
  for (const auto& [Name, Value] : AFields)
    if (Name == AName) return Value;
  return {};
}

TJsonValue PairsJson(const TFieldList& AFields) {
  TJsonValue Array = TJsonValue::Array();
  for (const auto& [Name, Value] : AFields)
    Array.Push(TJsonValue::Array().Push(TJsonValue::String(Name)).Push(TJsonValue::String(Value)));
  return Array;
}

}  // namespace

std::string TSandboxRequest::Field(std::string_view AName) const {
  std::string Value = FirstOf(FormFields, AName);
  // A form field that is present but empty also falls through to the query.
  return Value.empty() ? FirstOf(QueryFields, AName) : Value;
}

std::string TSandboxRequest::Token() const {
  std::string Token = Field("api_token");
  return Token.empty() ? FirstOf(Headers, "authorization") : Token;
}

TFieldList ParseFormText(std::string_view AText) {
  TFieldList Fields;
  while (!AText.empty()) {
    const size_t End = AText.find('&');
    const std::string_view Pair = AText.substr(0, End);
    // Empty pairs, as in "a=1&&b=2", are skipped. A pair with no '=' yields its name with an empty
    // value, so "a&=2" gives ("a", "") then ("", "2").
    if (!Pair.empty()) {
      const size_t Eq = Pair.find('=');
      Fields.emplace_back(UrlDecode(Pair.substr(0, Eq)),
                          Eq == std::string_view::npos ? std::string() : UrlDecode(Pair.substr(Eq + 1)));
    }
    if (End == std::string_view::npos) break;
    AText.remove_prefix(End + 1);
  }
  return Fields;
}

TJsonValue RequestJson(const TSandboxRequest& ARequest) {
  TJsonValue Headers = TJsonValue::Object();
  for (const auto& [Name, Value] : ARequest.Headers) Headers.Add(Name, TJsonValue::String(Value));
  return TJsonValue::Object()
      .Add("method", TJsonValue::String(ARequest.Method))
      .Add("path", TJsonValue::String(ARequest.Path))
      .Add("query", TJsonValue::String(ARequest.Query))
      .Add("query_fields", PairsJson(ARequest.QueryFields))
      .Add("headers", std::move(Headers))
      .Add("form", PairsJson(ARequest.FormFields))
      .Add("body", TJsonValue::String(ARequest.Body))
      .Add("connection", TJsonValue::Number(static_cast<long long>(ARequest.Connection)));
}

void TRequestJournal::Record(const TSandboxRequest& ARequest) {
  // The JSON is built before locking, so the lock covers only the append.
  TJsonValue Json = RequestJson(ARequest);
  std::lock_guard Guard(FLock);
  FRequests.push_back(std::move(Json));
}

TJsonValue TRequestJournal::Json() const {
  // Copies every entry under the lock, giving the caller a snapshot that later Record or Clear
  // calls do not change.
  std::lock_guard Guard(FLock);
  TJsonValue Array = TJsonValue::Array();
  for (const TJsonValue& Request : FRequests) Array.Push(Request);
  return Array;
}

void TRequestJournal::Clear() {
  std::lock_guard Guard(FLock);
  FRequests.clear();
}

}  // namespace sandbox
