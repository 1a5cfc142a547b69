// The two OpenAPI documents against the programs they describe: every row of each route table is
// described, every described path is a route, and the running programs answer every documented
// example as documented.

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "common/HttpClient.h"
#include "common/ParamList.h"
#include "connector/api/Routes.h"
#include "payment/api/TApiService.h"
#include "tests/docs/DocRunner.h"

namespace {

using common::TJsonValue;
using docstest::TExpectedAnswer;

// Both are read from the docs folder through DocumentJson.
constexpr const char* kRivonexDocument = "rivonex-api.openapi.json";
constexpr const char* kTolvaneDocument = "tolvane-api.openapi.json";

// The operations of a path item: its HTTP methods and "x-any-method" (every method not named).
const std::set<std::string> kOperationNames = {"get", "post", "put", "delete", "options", "head", "patch",
                                               "x-any-method"};
// The method an "x-any-method" operation is tried with.
constexpr const char* kOtherMethod = "PUT";

// Description points into the parsed document, so a TOperation is only usable while the TJsonValue
// given to Operations is alive; both callers keep that document in scope for the whole loop.
struct TOperation {
  std::string Path;  // as documented: "/checks/{id}/qr"
  std::string Method;  // upper case
  const TJsonValue* Description;
};

// Operations come in document order. Path-level keys that are not operations, such as
// "parameters", are skipped; "get" becomes "GET" and "x-any-method" becomes PUT.
std::vector<TOperation> Operations(const TJsonValue& ADocument) {
  std::vector<TOperation> Result;
  for (const auto& [Path, Item] : ADocument.Find("paths")->Members())
    for (const auto& [Name, Operation] : Item.Members())
      if (kOperationNames.contains(Name))
        Result.push_back({Path, Name == "x-any-method" ? kOtherMethod : common::UpperAscii(Name), &Operation});
  return Result;
}

// This placeholder differs from the "(no route)" of ExpectRoutesDescribed, so an operation that
// reaches no row and has no x-route still fails the comparison.
std::string RouteText(const TJsonValue& AOperation) {
  const TJsonValue* Route = AOperation.Find("x-route");
  return Route ? Route->Text() : "(no x-route)";
}

// Null both when no example has that name and when the example has no "value".
const TJsonValue* ExampleValue(const TJsonValue& AExamples, const std::string& AName) {
  const TJsonValue* Example = AExamples.Find(AName);
  return Example ? Example->Find("value") : nullptr;
}

// The path with each {parameter} replaced by the parameter's example AExample (or its first
// example when it has none of that name), percent-encoded.
std::string ConcretePath(const TOperation& AOperation, const std::string& AExample = {}) {
  // Each path parameter is expected to carry "in", "name" and "examples". Only the first
  // occurrence of its placeholder is replaced. Example: "/checks/{id}/qr" with an id example of 17
  // becomes "/checks/17/qr".
  std::string Path = AOperation.Path;
  const TJsonValue* Parameters = AOperation.Description->Find("parameters");
  if (!Parameters) return Path;
  for (const TJsonValue& Parameter : Parameters->Items()) {
    if (Parameter.Find("in")->Text() != "path") continue;
    const TJsonValue& Examples = *Parameter.Find("examples");
    const TJsonValue* Value = ExampleValue(Examples, AExample);
    if (!Value) Value = Examples.Members().front().second.Find("value");
    const std::string Placeholder = "{" + Parameter.Find("name")->Text() + "}";
    Path.replace(Path.find(Placeholder), Placeholder.size(), common::UrlEncode(Value->Text()));
  }
  return Path;
}

// The route row a documented operation reaches, described as the x-route text names it.
using TRowOfOperation = std::function<std::optional<std::string>(const TOperation&)>;

// Checks that the document's operations reach the rows they name and that every row is reached.
void ExpectRoutesDescribed(const std::string& ADocument, const std::vector<std::string>& ARows,
                           const TRowOfOperation& ARowOf) {
  // Each operation's row text must equal its x-route text, and every table row must be reached by
  // at least one operation.
  std::set<std::string> Reached;
  const TJsonValue Document = docstest::DocumentJson(ADocument);
  for (const TOperation& Operation : Operations(Document)) {
    const std::optional<std::string> Row = ARowOf(Operation);
    EXPECT_EQ(Row.value_or("(no route)"), RouteText(*Operation.Description))
        << ADocument << ": " << Operation.Method << " " << Operation.Path;
    if (Row) Reached.insert(*Row);
  }
  for (const std::string& Row : ARows) EXPECT_TRUE(Reached.contains(Row)) << ADocument << " lacks the route " << Row;
}

TEST(OpenApiRoutes, EveryRivonexRouteIsDescribedAndEveryDescribedPathIsARoute) {
  std::vector<std::string> Rows;
  for (const rivonex::api::TRoute& Row : rivonex::api::RouteTable()) Rows.emplace_back(Row.Path);
  ExpectRoutesDescribed(kRivonexDocument, Rows, [](const TOperation& AOperation) -> std::optional<std::string> {
    // Rivonex rows are looked up by the lower-cased path without its leading slash, so
    // "/Checks/17/qr" is looked up as "checks/17/qr"; the method plays no part.
    const rivonex::api::TRoute* Row = rivonex::api::FindRoute(common::LowerAscii(ConcretePath(AOperation).substr(1)));
    if (!Row) return std::nullopt;
    return std::string(Row->Path);
  });
}

// An empty method or route shows as "any", so a catch-all row reads "any any" and a GET row for
// every path reads "GET any".
std::string TolvaneRowText(const payment::api::TApiService::TRoute& ARow) {
  return (ARow.Method.empty() ? std::string("any") : std::string(ARow.Method)) + " " +
         (ARow.Route.empty() ? std::string("any") : std::string(ARow.Route));
}

TEST(OpenApiRoutes, EveryTolvaneRouteIsDescribedAndEveryDescribedPathIsARoute) {
  using payment::api::TApiService;
  std::vector<std::string> Rows;
  for (const TApiService::TRoute& Row : TApiService::Routes()) Rows.push_back(TolvaneRowText(Row));
  ExpectRoutesDescribed(kTolvaneDocument, Rows, [](const TOperation& AOperation) -> std::optional<std::string> {
    // This lookup always yields a row text, never nullopt, so every tolvane operation is compared
    // against its x-route.
    return TolvaneRowText(TApiService::FindRoute(AOperation.Method, ConcretePath(AOperation).substr(1)));
  });
}

// A documented request's sample value that stands for what an earlier example's answer gave: the
// id of the receipt that example made.
struct TBorrowedValue {
  // Sample is the literal text in the documented request that stands for the value, Example the
  // name of the earlier example whose answer supplies it, and Member the member of that answer.
  std::string Sample;
  std::string Example;
  std::string Member;
};

// One documented exchange: the request an example names and the answer documented for it.
struct TDocumentedExchange {
  // Name is shared by the request examples and the answer example it pairs. Target is the server
  // path, the concrete path and the query together.
  std::string Name;
  std::string Method;
  std::string Target;
  // WithToken adds a bearer authorization header; an empty Body means the request is sent with no
  // body and no content type.
  bool WithToken = false;
  std::string Body;
  TExpectedAnswer Expected;
  std::vector<TBorrowedValue> Borrowed;
};

// Only query parameters that have an example named AExample contribute. Parameters from=1 and to=5
// give "?from=1&to=5", and none gives an empty query.
std::string QueryOf(const TJsonValue& AOperation, const std::string& AExample) {
  std::string Query;
  if (const TJsonValue* Parameters = AOperation.Find("parameters"))
    for (const TJsonValue& Parameter : Parameters->Items())
      if (const TJsonValue* Examples = Parameter.Find("examples"); Examples && Parameter.Find("in")->Text() == "query")
        if (const TJsonValue* Value = ExampleValue(*Examples, AExample))
          Query += (Query.empty() ? "?" : "&") + Parameter.Find("name")->Text() + "=" + common::UrlEncode(Value->Text());
  return Query;
}

// Empty when the operation has no request body or no body example of that name.
std::string BodyOf(const TJsonValue& AOperation, const std::string& AExample) {
  const TJsonValue* RequestBody = AOperation.Find("requestBody");
  if (!RequestBody) return {};
  const TJsonValue* Value = ExampleValue(*RequestBody->Find("content")->Find("application/json")->Find("examples"), AExample);
  return Value ? common::WriteJson(*Value) : std::string();
}

// The request example AExample's "x-value-from" members ({"<sample>": "<example>.<member>"}) of the
// operation's path parameters and body.
std::vector<TBorrowedValue> BorrowedValues(const TJsonValue& AOperation, const std::string& AExample) {
  std::vector<const TJsonValue*> RequestExamples;
  if (const TJsonValue* Parameters = AOperation.Find("parameters"))
    for (const TJsonValue& Parameter : Parameters->Items())
      if (const TJsonValue* Examples = Parameter.Find("examples"))
        if (const TJsonValue* Example = Examples->Find(AExample)) RequestExamples.push_back(Example);
  if (const TJsonValue* RequestBody = AOperation.Find("requestBody"))
    if (const TJsonValue* Example = RequestBody->Find("content")->Find("application/json")->Find("examples")->Find(AExample))
      RequestExamples.push_back(Example);
  std::vector<TBorrowedValue> Result;
  for (const TJsonValue* Example : RequestExamples)
    if (const TJsonValue* From = Example->Find("x-value-from"))
      for (const auto& [Sample, Source] : From->Members()) {
        // The source is split at its first dot: "create.id" gives example "create" and member
        // "id". The examples of every parameter with one of that name are searched, query
        // parameters included.
        const size_t Dot = Source.Text().find('.');
        Result.push_back({Sample, Source.Text().substr(0, Dot), Dot == std::string::npos ? "" : Source.Text().substr(Dot + 1)});
      }
  return Result;
}

// The names listed in the answer example's "x-variable" array become the members whose values are
// not compared.
std::set<std::string> VariableMembers(const TJsonValue& AExample) {
  std::set<std::string> Names;
  if (const TJsonValue* Variable = AExample.Find("x-variable"))
    for (const TJsonValue& Name : Variable->Items()) Names.insert(Name.Text());
  return Names;
}

// The path of the document's first server address: "/api/v2" of "http://localhost:8001/api/v2".
std::string ServerPath(const TJsonValue& ADocument) {
  const std::string Url = ADocument.Find("servers")->Items().front().Find("url")->Text();
  const size_t HostStart = Url.find("//") + 2;
  const size_t PathStart = Url.find('/', HostStart);
  return PathStart == std::string::npos ? std::string() : Url.substr(PathStart);
}

// Every example of the document's answers, in the document's order, with the request that the
// example of the same name describes.
std::vector<TDocumentedExchange> Exchanges(const TJsonValue& ADocument) {
  // Document paths are relative to the server address, so its path is put before each target.
  const std::string Prefix = ServerPath(ADocument);
  const bool TokenForAll = ADocument.Find("security") != nullptr;
  std::vector<TDocumentedExchange> Result;
  for (const TOperation& Operation : Operations(ADocument)) {
    const TJsonValue* OwnSecurity = Operation.Description->Find("security");
    // An operation's own "security" overrides the document's: an empty array sends no token and a
    // non-empty one sends it. Without its own, the token is sent only when the document has a
    // top-level "security".
    const bool WithToken = OwnSecurity ? !OwnSecurity->Items().empty() : TokenForAll;
    // Response keys are status codes as text, so "201" becomes 201 for the expected status.
    // Responses without application/json examples add no exchange.
    for (const auto& [Status, Response] : Operation.Description->Find("responses")->Members()) {
      const TJsonValue* Content = Response.Find("content");
      if (!Content || !Content->Find("application/json")) continue;
      const TJsonValue* Examples = Content->Find("application/json")->Find("examples");
      if (!Examples) continue;
      // There is one exchange per answer example. Its request parts are looked up under the same
      // name, so an answer example "created" uses the path, query and body examples named
      // "created".
      for (const auto& [Name, Example] : Examples->Members())
        Result.push_back({Name, Operation.Method,
                          Prefix + ConcretePath(Operation, Name) + QueryOf(*Operation.Description, Name), WithToken,
                          BodyOf(*Operation.Description, Name),
                          {std::stoi(Status), *Example.Find("value"), VariableMembers(Example)},
                          BorrowedValues(*Operation.Description, Name)});
    }
  }
  return Result;
}

// The search resumes after the inserted text, so a replacement that contains AFrom is not replaced
// again; "x" to "xx" in "x" gives "xx".
void ReplaceAll(std::string& AText, const std::string& AFrom, const std::string& ATo) {
  for (size_t At = AText.find(AFrom); At != std::string::npos; At = AText.find(AFrom, At + ATo.size()))
    AText.replace(At, AFrom.size(), ATo);
}

// Exchanges run in document order, which is what lets a later example borrow a value from an
// earlier one. An ASSERT failure returns from this function only, so the caller goes on to the
// next document.
void ExpectExamplesAnswered(const std::string& ADocument, int APort) {
  std::vector<TDocumentedExchange> List = Exchanges(docstest::DocumentJson(ADocument));
  EXPECT_FALSE(List.empty());
  httplib::Client Client("127.0.0.1", APort);
  // Reads may take up to 40 seconds before httplib gives up on an answer.
  Client.set_read_timeout(40, 0);
  // operator[] on an example not yet answered gives an empty body. AnswerMemberText then gives
  // empty, and the assertion below stops this document.
  std::map<std::string, std::string> Answers;  // the last answer of each example name
  for (TDocumentedExchange& Exchange : List) {
    for (const TBorrowedValue& Borrowed : Exchange.Borrowed) {
      const std::string Value = docstest::AnswerMemberText(Answers[Borrowed.Example], Borrowed.Member);
      ASSERT_FALSE(Value.empty()) << ADocument << " " << Exchange.Name << ": no \"" << Borrowed.Member
                                  << "\" in the answer of an earlier example \"" << Borrowed.Example << "\"";
      // The value is percent-encoded in the target but inserted as it is into the JSON body.
      ReplaceAll(Exchange.Target, Borrowed.Sample, common::UrlEncode(Value));
      ReplaceAll(Exchange.Body, Borrowed.Sample, Value);
    }
    httplib::Headers Headers;
    if (Exchange.WithToken) Headers.emplace("authorization", std::string("Bearer ") + docstest::kToken);
    httplib::Request Request;
    Request.method = Exchange.Method;
    Request.path = Exchange.Target;
    Request.headers = Headers;
    if (!Exchange.Body.empty()) {
      Request.body = Exchange.Body;
      Request.set_header("Content-Type", "application/json");
    }
    const httplib::Result Answer = Client.send(Request);
    ASSERT_TRUE(Answer) << ADocument << " " << Exchange.Name << ": no answer";
    // The body is stored before it is checked, so later examples can borrow from an answer even
    // when it did not match the document.
    Answers[Exchange.Name] = Answer->body;
    EXPECT_EQ(docstest::AnswerMismatch(Exchange.Expected, Answer->status, Answer->body), "")
        << ADocument << ", example \"" << Exchange.Name << "\": " << Exchange.Method << " " << Exchange.Target << " "
        << Exchange.Body;
  }
}

// Both documents run against one set of programs, so the programs' state carries from the rivonex
// examples into the tolvane ones.
TEST(OpenApiExamples, TheRunningProgramsAnswerEveryExampleAsDocumented) {
  docstest::TDocumentedPrograms Programs;
  ExpectExamplesAnswered(kRivonexDocument, Programs.RivonexPort());
  ExpectExamplesAnswered(kTolvaneDocument, docstest::kTolvanePort);
}

}  // namespace
