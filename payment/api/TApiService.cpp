/*
 * Serves the payment API. Handle checks the Authorization scheme, derives the route and gathers
 * parameters from the query, a form body or a JSON body. It then checks the AUTH value and
 * dispatches through the route table. Each handler gets a TRequestScope carrying the parameters,
 * the terminal controller and the busy table, and returns a TAnswer that only Handle turns into a
 * logged JSON HTTP answer. Requests the HTTP layer refuses itself get their message from
 * RefusalAnswer, with the same headers.
 */
#include "payment/api/TApiService.h"

#include <openssl/crypto.h>

#include <optional>

#include "common/Json.h"
#include "common/JsonParams.h"
#include "common/Numbers.h"
#include "common/ParamList.h"
#include "common/ProcessContext.h"
#include "payment/api/ApiRoute.h"
#include "payment/context/Context.h"
#include "payment/controller/TTerminalController.h"
#include "payment/settings/TSettings.h"

namespace payment::api {

using common::TParamList;
using common::TServiceAnswer;
using common::TServiceRequest;

// What a route answers; only Handle turns it into HTTP.
struct TApiService::TAnswer {
  // Options returns a default TAnswer, which therefore gives 200 with an empty body.
  int Status = 200;
  std::optional<std::string> Message;       // {"message": ...}
  // When set it wins over Message in Handle.
  std::optional<TLastOperation> Operation;  // the success body
};

// One request on its way through the route table.
class TApiService::TRequestScope {
public:
  // Holds references to the service and to AParams, so the scope must not outlive the Handle call
  // that made them.
  TRequestScope(TApiService& AService, std::string ARoute, TParamList& AParams)
      : FService(AService), FRoute(std::move(ARoute)), FParams(AParams) {}

  const std::string& Route() const { return FRoute; }
  std::string Param(std::string_view AName) const { return FParams.Value(AName); }
  TTerminalController& Controller() const { return FService.FController; }

  // Nothing when AIdentifier is the installation's; the refusal otherwise.
  static std::optional<TAnswer> IdentifierRefusal(const std::string& AIdentifier) {
    // Compared exactly, so a guid that differs only in letter case is refused with 400.
    if (AIdentifier == Context().Settings().AppId()) return std::nullopt;
    return Message("Invalid guid");
  }
  // Runs AWork while AIdentifier is marked busy; the mark goes on every way out, errors included.
  template <class TWork>
  TAnswer WhileMarked(const std::string& AIdentifier, TWork AWork) {
    // TryMark fails while another request holds the identifier within the busy window; the refusal
    // is a 400 naming the identifier.
    if (!FService.FBusy.TryMark(AIdentifier, common::Now()))
      return Message("Виконується попередній запит для " + AIdentifier);
    // The guard's destructor unmarks both on return and when AWork throws, so an exception leaves
    // the identifier free for the next request; Key refers to AIdentifier, which outlives the
    // call.
    struct TUnmark {
      common::TBusyTable& Busy;
      const std::string& Key;
      ~TUnmark() { Busy.Unmark(Key); }
    } Unmark{FService.FBusy, AIdentifier};
    return AWork();
  }

  // Status defaults to 400, the answer for refusals; TestConnection passes 200 for its success
  // text.
  static TAnswer Message(std::string AText, int AStatus = 400) { return {AStatus, std::move(AText), std::nullopt}; }
  static TAnswer Success(TLastOperation AOperation) { return {200, std::nullopt, std::move(AOperation)}; }

private:
  TApiService& FService;
  const std::string FRoute;
  TParamList& FParams;
};

namespace {

using TAnswer = TApiService::TAnswer;
using TRequestScope = TApiService::TRequestScope;

constexpr const char* kContentType = "application/json; charset=utf-8";

// Order matters: the guid is checked, then the presence of sum, and only then is the busy mark
// taken, so a refused request never blocks the identifier. A sum of only spaces counts as missing.
TAnswer Pay(TRequestScope& ARequest) {
  const std::string Identifier = ARequest.Param("guid");
  if (auto Refusal = TRequestScope::IdentifierRefusal(Identifier)) return *Refusal;
  const std::string Sum = ARequest.Param("sum");
  if (common::Trim(Sum).empty()) return TRequestScope::Message("Відсутнє поле \"sum\"");
  return ARequest.WhileMarked(Identifier, [&] {
    const std::string ActionType = ARequest.Param("action_type");
    // action_type matches in any ASCII case; an unknown one returns from inside the marked
    // section, whose guard still unmarks.
    const std::string Action = common::UpperAscii(ActionType);
    std::string Message;
    bool Done = false;
    // TextToFloat runs inside the marked section; a text it cannot read throws, and Handle turns
    // that into a 400 with the prefixed error text.
    if (Action == "PAY")
      Done = ARequest.Controller().Sale(common::TextToFloat(Sum), Message);
    else if (Action == "RETURN")
      Done = ARequest.Controller().Refund(common::TextToFloat(Sum), ARequest.Param("rrn"), Message);
    else
      return TRequestScope::Message("Invalid \"action_type\": " + ActionType);
    // On success the controller's Last() supplies the body; on failure the text the controller
    // left in Message is answered with 400.
    return Done ? TRequestScope::Success(ARequest.Controller().Last()) : TRequestScope::Message(Message);
  });
}

TAnswer LastPay(TRequestScope& ARequest) {
  const std::string Identifier = ARequest.Param("guid");
  if (auto Refusal = TRequestScope::IdentifierRefusal(Identifier)) return *Refusal;
  // Even a repeat of the last result takes the busy mark, so it cannot run alongside a payment for
  // the same identifier.
  return ARequest.WhileMarked(Identifier, [&] { return TRequestScope::Success(ARequest.Controller().Last()); });
}

// Catches any POST route other than pay and lastpay; the route and the text are joined with no
// space between them, as the tests expect.
TAnswer PostNotAllowed(TRequestScope& ARequest) { return TRequestScope::Message(ARequest.Route() + "Not Allowed"); }

TAnswer TestConnection(TRequestScope& ARequest) {
  // Only a route containing "pay/" in any case is a connection test. The identifier is whatever
  // follows the first "pay/", percent-decoded, so the route "pay/%7Bx%7D" gives "{x}".
  if (common::LowerAscii(ARequest.Route()).find("pay/") == std::string::npos)
    return TRequestScope::Message(ARequest.Route() + " Not Allowed");
  const std::string Identifier = TestRouteIdentifier(ARequest.Route());
  if (auto Refusal = TRequestScope::IdentifierRefusal(Identifier)) return *Refusal;
  return ARequest.WhileMarked(Identifier, [&] {
    // GetSerialNum can throw; Handle then answers 400 with the prefixed error text.
    return TRequestScope::Message("TEST OK (" + ARequest.Controller().GetSerialNum() + ")", 200);
  });
}

TAnswer Options(TRequestScope&) { return {}; }

TAnswer MethodNotAllowed(TRequestScope&) { return TRequestScope::Message("Method Not Allowed", 405); }

// Rows are tried in order. The specific POST routes must precede the POST catch-all, and the last
// row, with empty method and route, must stay last because FindRoute falls back to it.
constexpr TApiService::TRoute kRoutes[] = {
    {"POST", "pay", Pay},         {"POST", "lastpay", LastPay}, {"POST", "", PostNotAllowed},
    {"GET", "", TestConnection},  {"OPTIONS", "", Options},     {"", "", MethodNotAllowed},
};

std::string MessageBody(const std::string& AMessage) {
  common::TJsonValue Body = common::TJsonValue::Object();
  Body.Add("message", common::TJsonValue::String(AMessage));
  return common::WriteJson(Body);
}

std::string SuccessBody(const TLastOperation& AOperation) {
  using common::TJsonValue;
  TJsonValue Body = TJsonValue::Object();
  Body.Add("rrn", TJsonValue::String(AOperation.RRN));
  Body.Add("auth_code", TJsonValue::String(AOperation.AuthCode));
  Body.Add("epz", TJsonValue::String(AOperation.Epz));
  Body.Add("card_type", TJsonValue::String(AOperation.CardType));
  Body.Add("terminal_id", TJsonValue::String(AOperation.TerminalID));
  Body.Add("merchant_id", TJsonValue::String(AOperation.MerchantID));
  // The sum goes out as a JSON number written with '.' as the separator, so 12.50 comes out as
  // 12.5.
  Body.Add("sum", TJsonValue::Number(common::FormatGeneral(AOperation.Sum, '.')));
  Body.Add("action_type", TJsonValue::String(AOperation.ActionType));
  return common::WriteJson(Body);
}

TServiceAnswer HttpAnswer(int AStatus, std::string ABody) {
  // Every answer, refusals included, carries the JSON content type and the CORS headers.
  return {AStatus, kContentType, std::move(ABody),
          {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}, {"Server", "Tolvane"}}};
}

// The HTTP layer takes credentials of the Bearer scheme as they are and decodes Basic ones; any
// other scheme is refused before the request is handled.
bool AcceptedScheme(std::string_view AAuthorization) {
  // A request with no header passes here; whether credentials are needed is decided later against
  // AUTH.
  if (AAuthorization.empty()) return true;
  // The scheme is the text up to the first space. "Bearer" is matched exactly and "Basic" in any
  // ASCII case, so "bearer x" is refused with 401.
  const std::string_view Scheme = AAuthorization.substr(0, AAuthorization.find(' '));
  return Scheme == "Bearer" || common::SameTextAscii(Scheme, "Basic");
}

// Compared in constant time, so the answer's timing tells nothing about the value.
bool SameSecret(std::string_view AExpected, std::string_view AGiven) {
  // CRYPTO_memcmp runs only when the lengths are equal, because it reads AGiven.size() bytes of
  // both.
  return AExpected.size() == AGiven.size() && CRYPTO_memcmp(AExpected.data(), AGiven.data(), AGiven.size()) == 0;
}

// The parameter text as the request line of the log shows it, the authorisation value hidden.
std::string LoggedParams(TParamList AParams) {
  // AParams is taken by value, so masking auth leaves the list the handlers read untouched.
  if (!AParams.Value("auth").empty()) AParams.Set("auth", "***");
  std::string Text(common::Trim(AParams.Text()));
  // The parameter text holds one name=value per CRLF line; each CRLF becomes "; ", giving
  // "guid=...; sum=10; action_type=PAY".
  for (size_t At = Text.find("\r\n"); At != std::string::npos; At = Text.find("\r\n", At + 2)) Text.replace(At, 2, "; ");
  return Text;
}

TServiceAnswer RefusalAnswer(common::THttpRefusal ARefusal) {
  const std::string Text = [&] {
    // hrHandlerFailed and any value not listed fall through to the generic internal-error text
    // below.
    switch (ARefusal) {
      case common::THttpRefusal::hrBadRequest: return std::string("Некоректний HTTP-запит");
      case common::THttpRefusal::hrBodyTooLarge:
        // kMaxBodyBytes / 1024 gives 64 for the 64 KiB limit.
        return "Тіло запиту більше за " + std::to_string(TApiService::kMaxBodyBytes / 1024) + " КБ";
      case common::THttpRefusal::hrTargetTooLong: return std::string("Занадто довгий рядок запиту");
      case common::THttpRefusal::hrHeadersTooLarge: return std::string("Занадто великі заголовки запиту");
      case common::THttpRefusal::hrOverloaded: return std::string("Tolvane перевантажений. Повторіть запит пізніше.");
      case common::THttpRefusal::hrHandlerFailed: break;
    }
    return std::string("Внутрішня помилка Tolvane");
  }();
  return HttpAnswer(common::RefusalStatus(ARefusal), MessageBody(Text));
}

}  // namespace

std::span<const TApiService::TRoute> TApiService::Routes() { return kRoutes; }

const TApiService::TRoute& TApiService::FindRoute(std::string_view AMethod, std::string_view ARoute) {
  // The method must match exactly and the route in any ASCII case. GET "pay/x" skips the POST rows
  // and takes the GET catch-all, while DELETE "pay" falls to the last row.
  for (const TRoute& Row : kRoutes)
    if ((Row.Method.empty() || Row.Method == AMethod) && (Row.Route.empty() || common::SameTextAscii(Row.Route, ARoute)))
      return Row;
  return kRoutes[std::size(kRoutes) - 1];
}

TApiService::TApiService(int APort, TTerminalController& AController) : FController(AController) {
  common::THttpLimits Limits;
  Limits.MaxBodyBytes = kMaxBodyBytes;
  Limits.MaxWorkers = 16;
  FServer = std::make_unique<common::THttpService>([this](TServiceRequest& ARequest) { return Handle(ARequest); },
                                                   RefusalAnswer, "0.0.0.0", APort, Limits);
}

// Stops the server in the destructor body, before members are destroyed, so no handler still uses
// FController or FBusy.
TApiService::~TApiService() { FServer->Stop(); }

TServiceAnswer TApiService::Handle(TServiceRequest& ARequest) {
  const std::string Authorization = ARequest.Header("authorization");
  // A disallowed scheme is refused before any parameter is read or logged.
  if (!AcceptedScheme(Authorization)) return HttpAnswer(401, MessageBody("Unauthorized"));
  const std::string Route = ApiRoute(ARequest.Target);
  TAnswer Answer;
  try {
    TParamList Params;
    // The query goes in first, then a form body, then the header value.
    common::AddQueryParams(ARequest.Query(), Params);
    const bool FormBody = ARequest.Header("Content-Type").starts_with("application/x-www-form-urlencoded");
    if (FormBody) common::AddQueryParams(ARequest.Body, Params);
    // Added after the query, so an auth query parameter already present is the one Value("auth")
    // returns, as the tests show; the header only fills in when the query has none.
    if (!Authorization.empty()) Params.Add("auth", Authorization);
    const std::string Required = Context().Settings().Auth();
    // The JSON body is not merged yet, so a body cannot supply auth; with AUTH empty in the
    // settings every request passes.
    if (!Required.empty() && !SameSecret(Required, Params.Value("auth"))) {
      Answer = TRequestScope::Message("Unauthorized", 401);
    } else {
      // JSON is merged only after authorisation; a duplicate field, or JSON of a shape the parser
      // refuses, throws and is answered below.
      if (!FormBody && !ARequest.Body.empty()) common::JsonToParams(std::move(ARequest.Body), Params);
      // Logged after merging, with auth masked by LoggedParams.
      Log("Request(" + ARequest.Method + "): " + LoggedParams(Params));
      TRequestScope Request(*this, Route, Params);
      Answer = FindRoute(ARequest.Method, Route).Handler(Request);
    }
  } catch (const std::exception& E) {
    // Any exception from parsing, a handler or the controller becomes a 400 with the prefixed
    // text; WhileMarked's guard has already released the busy mark.
    Answer = TRequestScope::Message(std::string("IdHTTPServer1CommandGet: ") + E.what());
  }
  // An operation wins over a message; with neither, as for OPTIONS, the body is empty.
  const std::string Body = Answer.Operation ? SuccessBody(*Answer.Operation)
                           : Answer.Message ? MessageBody(*Answer.Message)
                                            : std::string();
  Log("Responce(" + std::to_string(Answer.Status) + "): " + Body);
  return HttpAnswer(Answer.Status, Body);
}

}  // namespace payment::api
