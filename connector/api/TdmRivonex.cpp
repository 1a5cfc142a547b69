#include "connector/api/TdmRivonex.h"

#include <httplib.h>

#include "common/Encoding.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "common/service/HttpService.h"
#include "connector/api/Routes.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::api {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

constexpr int kHttpThreads = 64;

std::string PortTakenText(int APort) { return "Error. Порт " + std::to_string(APort) + " зайнятий"; }

// The long-offline warning refuses a sale once per period (the front's own rule, before the
// operation runs).
std::optional<TRefusal> LongOfflineRefusal(TAdmission& AAdmission, const std::string& AFPNum) {
  const auto Hours = AAdmission.LongOfflineWarning(AFPNum, TParam::GetStartOfflineSession(AFPNum), Now());
  if (!Hours) return std::nullopt;
  return TRefusal{"УВАГА! Офлайн зміна для каси \"" + AFPNum + "\" триває " + std::to_string(*Hours) +
                      " годин. ПЕРЕВІРТЕ ЧИ АКТИВОВАНИЙ КЛЮЧ. Для проведення чека повторіть операцію.",
                  tmWarning};
}

}  // namespace

TdmRivonex::TdmRivonex(TServiceOptions AOptions) : FOptions(std::move(AOptions)) {
  FPort = TParam::GetLocalPort();
  if (!IsPortFree(FPort)) throw EFatalStartup(PortTakenText(FPort));
  TDBConnect::CreateAndConnectDB();
  try {
    TParam::SetTest();
  } catch (const std::exception& E) {
    throw EFatalStartup(std::string(E.what()) +
                        "\r\nБаза відсутня або в режимі \"ТІЛЬКИ ЧИТАННЯ\". Спробуйте запустити Rivonex з правами "
                        "АДМІНІСТРАТОРА або під користувачем, яким була установка програмного забезпечення. "
                        "Програма буде завершена");
  }
  if (TParam::GetAppId().empty()) TParam::SetAppId(NewGuidText());
  StartServer();
  Context().Engine().StartLoops();
}

TdmRivonex::~TdmRivonex() { CloseDM(); }

void TdmRivonex::StartServer() {
  auto Server = std::make_unique<httplib::Server>();
  Server->set_socket_options(ExclusivePortOptions);
  Server->set_tcp_nodelay(true);  // answers go out whole at once, without waiting for an ACK
  // A shared pool large enough that requests for different registers never queue behind each other.
  Server->new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
  const auto Handler = [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
    TIncomingRequest Incoming{ARequest.method, ARequest.path, "", ARequest.get_header_value("Content-Type"),
                              ARequest.body, [&ARequest](std::string_view AName) {
                                return ARequest.get_header_value(std::string(AName).c_str());
                              }};
    if (const size_t Query = ARequest.target.find('?'); Query != std::string::npos)
      Incoming.QueryText = ARequest.target.substr(Query + 1);
    const TOutgoingAnswer Answer = IdHTTPServer1CommandGet(Incoming);
    AResponse.status = Answer.Status;
    AResponse.set_header("Server", "Rivonex");
    for (const auto& [Name, Value] : Answer.Headers) AResponse.set_header(Name, Value);
    AResponse.set_content(Answer.Body, Answer.ContentType.c_str());
  };
  Server->Get(".*", Handler);
  Server->Post(".*", Handler);
  Server->Put(".*", Handler);
  Server->Patch(".*", Handler);
  Server->Delete(".*", Handler);
  Server->Options(".*", Handler);
  try {
    FServer = std::make_unique<THttpService>(std::move(Server), "0.0.0.0", FPort);
  } catch (const EFatalStartup&) {
    throw EFatalStartup(PortTakenText(FPort));
  }
}

TOutgoingAnswer TdmRivonex::IdHTTPServer1CommandGet(const TIncomingRequest& ARequest) {
  TOutgoingAnswer Answer;
  Answer.ContentType = kJsonContentType;
  const std::string RequestId = NewGuidText();
  const std::string Path = ToValidUtf8(NormalisePath(ARequest.Path));
  Answer.Headers.emplace_back("rivonex-ver", Context().Engine().Identity().Version);
  const std::string LowerRoute = LowerAscii(RoutingPath(Path));
  const TRoute* Route = FindRoute(LowerRoute);

  std::string FPNum;
  bool Admitted = false;
  try {
    TRefusable<TParamList> Taken = BuildRequestParams(ARequest, Path);
    if (const TRefusal* Refusal = std::get_if<TRefusal>(&Taken)) {
      Log("", "Відхилено " + PrintableText(Path) + ": " + Refusal->Message, tmWarning);
      Answer.Status = 400;
      Answer.Body = MakeMessageJson(*Refusal);
      return Answer;
    }
    TParamList& Params = std::get<TParamList>(Taken);
    FPNum = Params.Value("num_fiscal");
    Log(FPNum, "ПОЧАТОК " + PrintableText(Path), tmDebug);
    if (TParam::GetViewInputData()) Log(FPNum, "Вхідні дані: " + Params.Text(), tmDebug);

    if (!FPNum.empty() && (!Route || Route->BusyGuard)) {
      if (!FAdmission.TryAdmit(FPNum, Now())) {
        Answer.Status = 400;
        Answer.Body = MakeMessageJson(
            "Виконується попередній запит для \"" + FPNum + "\". Повторіть запит через 5-30 секунд.", tmWarning);
        return Answer;
      }
      Admitted = true;
    }
    Params.Set("DEV_REQUEST_ID", RequestId);
    Params.Set("DEV_TIME_REQUEST", std::to_string(NowUnix()));

    TRouteAnswer Result;
    if (!FDo) {
      Result.Body = MakeMessageJson(engine::StoppingRefusal());
    } else if (!Route) {
      Result.Body = MakeMessageJson("Відсутній метод \"" + Params.Value("DEV_URL") + "\"", tmError);
    } else if (std::optional<TRefusal> Warning;
               LowerRoute == "check/sale" && (Warning = LongOfflineRefusal(FAdmission, FPNum))) {
      Result.Body = MakeMessageJson(*Warning);
    } else {
      Result = Route->Handler(LowerRoute, Params);
    }
    Answer.ContentType = Result.ContentType;
    Answer.Body = std::move(Result.Body);

    if (Result.Success) {
      Answer.Status = 200;
      if (std::optional<std::string> ShiftState = Context().Engine().ShiftStates().Take(RequestId))
        Answer.Headers.emplace_back("shift-state", *ShiftState);
    } else {
      Answer.Status = 400;
      Log(FPNum, "GET: " + Result.AnswerText, tmWarning);
    }
    Log(FPNum, "КІНЕЦЬ " + PrintableText(Path), tmDebug);
  } catch (const std::exception& E) {
    Answer.Status = 400;
    Answer.ContentType = kJsonContentType;
    Answer.Body = MakeMessageJson(E.what(), tmError);
    Log("", std::string("IdHTTPServer1CommandGet: ") + E.what(), tmError);
  }
  if (Admitted) FAdmission.Release(FPNum);
  return Answer;
}

void TdmRivonex::CloseDM() {
  {
    std::lock_guard Guard(FCloseLock);
    if (FClosed) return;
    FClosed = true;
  }
  FDo = false;
  TContext& Process = Context();
  Process.Engine().RequestLoopsStop();
  Log("", "STOP RIVONEX", tmDebug);
  Process.Clock().Sleep(FOptions.StoppingPhase);
  // Cloud calls still running end now: their requests get the stopping answer, so the server
  // stops without waiting for the cloud.
  Process.Engine().CancelCloudCalls();
  FServer->Stop();
  Process.Engine().StopLoops();
  Process.Clock().Sleep(FOptions.DrainPhase);
  Process.Store().Disconnect();
}

}  // namespace rivonex::api
