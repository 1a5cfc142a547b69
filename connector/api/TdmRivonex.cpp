#include "connector/api/TdmRivonex.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/Download.h"
#include "common/Encoding.h"
#include "common/HttpClient.h"
#include "common/Messages.h"
#include "connector/engine/Engine.h"
#include "connector/engine/TZelkor.h"
#include "common/Log.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::api {

using namespace common;
using namespace rivonex::engine;
using namespace rivonex::store;

namespace {

// Loop counters return to 0 after this value.
constexpr uint64_t kCounterLimit = 99'999'999'999ULL;

// Quick restarts may reuse the port, but a second listener never shares it (the HTTP library's
// default would let two copies of the program listen on one port side by side).
void ExclusivePortOptions(int ASocket) {
  const int Yes = 1;
  ::setsockopt(ASocket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
}

// Fiscal operations arrive with the operation dispatcher; until then their routes refuse clearly.
bool DispatchOperation(const std::string& ARoute, TParamList&, std::string& AAnswer) {
  AAnswer = MakeMessageJson("Операція \"" + ARoute + "\" недоступна в цій версії Rivonex", tmError);
  return false;
}

}  // namespace

TdmRivonex::TdmRivonex(TServiceOptions AOptions) : FOptions(std::move(AOptions)) {
  FStore = std::make_unique<TStore>(FOptions.DataDir, FOptions.TestMode);
  FPort = TParam::GetLocalPort();
  if (!IsPortFree(FPort)) throw EFatalStartup("Error. Порт " + std::to_string(FPort) + " зайнятий");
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
  CreateAndStartServer();
  FScheduleZThread = std::thread([this] { ScheduleZ(); });
  FTaskThread = std::thread([this] { TASK(); });
}

TdmRivonex::~TdmRivonex() {
  CloseDM();
}

bool TdmRivonex::IsPortFree(int APort) {
  const int Probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Probe < 0) return false;
  ExclusivePortOptions(Probe);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  Address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool Free = ::bind(Probe, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 && ::listen(Probe, 1) == 0;
  ::close(Probe);
  return Free;
}

void TdmRivonex::CreateAndStartServer() {
  FServer = std::make_unique<httplib::Server>();
  // Every register gets its own worker: requests for different registers never queue behind each other.
  FServer->set_socket_options(ExclusivePortOptions);
  FServer->set_tcp_nodelay(true);  // answers go out whole at once, without waiting for an ACK
  FServer->new_task_queue = [] { return new httplib::ThreadPool(64); };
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
  FServer->Get(".*", Handler);
  FServer->Post(".*", Handler);
  FServer->Put(".*", Handler);
  FServer->Patch(".*", Handler);
  FServer->Delete(".*", Handler);
  FServer->Options(".*", Handler);
  if (!FServer->bind_to_port("0.0.0.0", FPort)) throw EFatalStartup("Error. Порт " + std::to_string(FPort) + " зайнятий");
  FServerThread = std::thread([this] { FServer->listen_after_bind(); });
}

TOutgoingAnswer TdmRivonex::IdHTTPServer1CommandGet(const TIncomingRequest& ARequest) {
  TOutgoingAnswer Answer;
  const std::string RequestId = NewGuidText();
  const std::string Path = ToValidUtf8(NormalisePath(ARequest.Path));
  Answer.Headers.emplace_back("rivonex-ver", FOptions.Identity.Version);
  const std::string RoutePath = RoutingPath(Path);

  std::string FPNum;
  bool Admitted = false;
  try {
    TParamList Params = BuildRequestParams(ARequest, Path);
    FPNum = Params.Value("num_fiscal");
    Log(FPNum, "ПОЧАТОК " + Path, tmDebug);
    if (TParam::GetViewInputData()) Log(FPNum, "Вхідні дані: " + Params.Text(), tmDebug);

    if (!FPNum.empty()) {
      if (!FAdmission.TryAdmit(FPNum, Now())) {
        Answer.Status = 400;
        Answer.Body = MakeMessageJson(
            "Виконується попередній запит для \"" + FPNum + "\". Повторіть запит через 5-30 секунд.", tmWarning);
        return Answer;
      }
      Admitted = true;
    }
    Params.Add("DEV_REQUEST_ID", RequestId);
    Params.Add("DEV_TIME_REQUEST", std::to_string(NowUnix()));

    std::string AnswerText;  // what an operation or the cloud answered, for the failure log
    bool Success = false;
    if (!FDo)
      Answer.Body = MakeMessageJson("Rivonex зупиняється...", tmInfo);
    else
      Success = Route(RoutePath, Params, Answer, AnswerText);

    if (Success) {
      Answer.Status = 200;
      if (std::optional<std::string> ShiftState = TEngine::Current().ShiftStates().Take(RequestId))
        Answer.Headers.emplace_back("shift-state", *ShiftState);
    } else {
      Answer.Status = 400;
      Log(FPNum, "GET: " + AnswerText, tmWarning);
    }
    Log(FPNum, "КІНЕЦЬ " + Path, tmDebug);
  } catch (const std::exception& E) {
    Answer.Status = 400;
    Answer.ContentType = "application/json; charset=utf-8";
    Answer.Body = MakeMessageJson(E.what(), tmError);
    Log("", std::string("IdHTTPServer1CommandGet: ") + E.what(), tmError);
  }
  if (Admitted) FAdmission.Release(FPNum);
  return Answer;
}

bool TdmRivonex::Route(const std::string& ARoute, TParamList& AParams, TOutgoingAnswer& AAnswer,
                       std::string& AAnswerText) {
  const std::string LowerRoute = LowerAscii(ARoute);
  switch (RouteOf(ARoute)) {
    case TRouteKind::rkDispatcher: {
      const std::string FPNum = AParams.Value("num_fiscal");
      if (LowerRoute == "check/sale") {
        if (const auto Hours = FAdmission.LongOfflineWarning(FPNum, TParam::GetStartOfflineSession(FPNum), Now())) {
          AAnswer.Body = MakeMessageJson("УВАГА! Офлайн зміна для каси \"" + FPNum + "\" триває " +
                                             std::to_string(*Hours) +
                                             " годин. ПЕРЕВІРТЕ ЧИ АКТИВОВАНИЙ КЛЮЧ. Для проведення чека повторіть "
                                             "операцію.",
                                         tmWarning);
          return false;
        }
      }
      const bool Success = DispatchOperation(LowerRoute, AParams, AAnswerText);
      AAnswer.Body = AAnswerText;
      return Success;
    }
    case TRouteKind::rkCloudJson: {
      const int Status = TZelkor::SendCommandPost(AParams.Value("DEV_URL"), AParams, AAnswerText);
      AAnswer.Body = AAnswerText;
      return Status == 200;
    }
    case TRouteKind::rkArtefact: {
      AAnswer.ContentType = ArtefactContentType(AParams.Value("DEV_URL"));
      const std::string Token = AParams.Value("api_token");
      std::string Url = TParam::GetApiBaseUrl() + "/api/v2/" + AParams.Value("DEV_URL");
      if (Token.find("Bearer") == std::string::npos) Url += "?api_token=" + UrlEncode(Token);
      if (DownloadToStream(Url, &AParams, FOptions.Identity, AAnswer.Body)) return true;
      AAnswer.ContentType = "application/json; charset=utf-8";
      AAnswer.Body = MakeMessageJson("Не вдалося отримати дані", tmWarning);
      return false;
    }
    case TRouteKind::rkUnknown: break;
  }
  AAnswer.Body = MakeMessageJson("Відсутній метод \"" + AParams.Value("DEV_URL") + "\"", tmError);
  return false;
}

bool TdmRivonex::NextTick(uint64_t& ACounter) {
  std::unique_lock Guard(FLoopLock);
  if (FLoopWake.wait_for(Guard, std::chrono::seconds(1), [this] { return !FDo; })) return false;
  ACounter = ACounter >= kCounterLimit ? 0 : ACounter + 1;
  return true;
}

void TdmRivonex::ScheduleZ() {
  uint64_t Counter = 0;
  do {
    if (Counter % 55 != 0) continue;
    try {
      const std::string Minute = FormatDateTime("h:mm", Now());
      const TParamList Scheduled = TDBConnect::GetListFPWithAutoZ();
      for (const auto& [FPNum, Time] : Scheduled.Lines()) {
        if (Time != Minute) continue;
        Log(FPNum, "Автозакриття зміни", tmDebug);
        if (TDBConnect::GetCountCheckForCurrrentSession(FPNum) == 0) {
          Log(FPNum, "Відсутня відкрита зміна", tmDebug);
          continue;
        }
        TParamList Params{{"num_fiscal", FPNum}, {"action_type", "Z_REPORT"}};
        std::string Answer;
        if (!DispatchOperation("shift", Params, Answer)) Log(FPNum, "Автозакриття зміни: " + Answer, tmError);
      }
    } catch (const std::exception& E) {
      Log("", std::string("ScheduleZ: ") + E.what(), tmError);
    }
  } while (NextTick(Counter));
}

void TdmRivonex::TASK() {
  uint64_t Counter = 0;
  do {
    try {
      if (Counter % 86400 == 0) {
        TDBConnect::ClearUser();
        TDBConnect::ClearOldLocalNumber();
      }
    } catch (const std::exception& E) {
      Log("", std::string("TASK: ") + E.what(), tmError);
    }
  } while (NextTick(Counter));
}

void TdmRivonex::CloseDM() {
  {
    std::lock_guard Guard(FLoopLock);
    if (FClosed) return;
    FClosed = true;
    FDo = false;
  }
  FLoopWake.notify_all();
  Log("", "STOP RIVONEX", tmDebug);
  std::this_thread::sleep_for(FOptions.StoppingPhase);
  FServer->stop();
  FServerThread.join();
  FScheduleZThread.join();
  FTaskThread.join();
  std::this_thread::sleep_for(FOptions.DrainPhase);
  FStore->Disconnect();
}

}  // namespace rivonex::api
