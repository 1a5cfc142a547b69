/*
 * Runs the connector's HTTP front. The constructor checks the port, prepares the database and app
 * id, recovers data, and then starts the server and the engine loops, in that order. Each request
 * goes through IdHTTPServer1CommandGet, which builds the parameter list, takes the register's busy
 * slot, picks a handler from the route table and turns its TRouteAnswer into the HTTP answer.
 * CloseDM shuts down once, in timed phases; clearing FDo is what makes later requests get the
 * stopping answer.
 */
#include "connector/api/TdmRivonex.h"

#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "common/service/HttpService.h"
#include "common/Utf8.h"
#include "connector/api/Routes.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/engine/Recovery.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::api {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

// After the stopping phase, how long answers still being written may take before the server
// closes every connection (the whole shut-down stays within 25 s).
constexpr std::chrono::seconds kAnswerGrace{2};

// Used both by the free-port check and when the server itself fails to start.
std::string PortTakenText(int APort) { return "Error. Порт " + std::to_string(APort) + " зайнятий"; }

// The long-offline warning refuses a sale once per period (the front's own rule, before the
// operation runs).
std::optional<TRefusal> LongOfflineRefusal(TAdmission& AAdmission, const std::string& AFPNum) {
  // No warning is given when the register has no recorded start of an offline shift.
  const auto Hours = AAdmission.LongOfflineWarning(AFPNum, TParam::GetStartOfflineSession(AFPNum), Now());
  if (!Hours) return std::nullopt;
  // Because the warning is recorded, repeating the sale right away goes through; the next refusal
  // comes only after another 840 minutes.
  return TRefusal{"УВАГА! Офлайн зміна для каси \"" + AFPNum + "\" триває " + std::to_string(*Hours) +
                      " годин. ПЕРЕВІРТЕ ЧИ АКТИВОВАНИЙ КЛЮЧ. Для проведення чека повторіть операцію.",
                  tmWarning};
}

// Every answer carries these, the server's own refusals included.
TServiceAnswer MessageAnswer(int AStatus, std::string ABody) {
  // Every answer carries the Server and rivonex-ver headers.
  return {AStatus, kJsonContentType, std::move(ABody),
          {{"Server", "Rivonex"}, {"rivonex-ver", Context().Engine().Identity().Version}}};
}

TServiceAnswer RefusalAnswer(THttpRefusal ARefusal, const THttpLimits& ALimits) {
  const auto [Text, Level] = [&]() -> std::pair<std::string, TTypeMessage> {
    switch (ARefusal) {
      case THttpRefusal::hrBadRequest: return {"Некоректний HTTP-запит", tmError};
      case THttpRefusal::hrBodyTooLarge:
        // Integer division: a 5 242 880-byte limit shows as "5".
        return {"Тіло запиту більше за " + std::to_string(ALimits.MaxBodyBytes / (1024 * 1024)) + " МБ", tmError};
      case THttpRefusal::hrTargetTooLong: return {"Занадто довгий рядок запиту", tmError};
      case THttpRefusal::hrHeadersTooLarge: return {"Занадто великі заголовки запиту", tmError};
      case THttpRefusal::hrOverloaded: return {"Rivonex перевантажений. Повторіть запит через 5-30 секунд.", tmWarning};
      // hrHandlerFailed, like any value not listed, falls to the internal-error text.
      case THttpRefusal::hrHandlerFailed: break;
    }
    return {"Внутрішня помилка Rivonex", tmError};
  }();
  // RefusalStatus picks the HTTP status for each kind of refusal.
  return MessageAnswer(RefusalStatus(ARefusal), MakeMessageJson(Text, Level));
}

// A JSON answer stays JSON even when the cloud sent nothing or something else (an empty 413, a
// proxy's page).
std::string KeepMessageContract(std::string ABody) {
  if (ABody.empty()) return MakeMessageJson("Сервер повернув порожню відповідь", tmError);
  // A valid JSON body passes unchanged.
  if (!ParseJson(ABody)) return MakeMessageJson("Сервер повернув відповідь не у форматі JSON", tmError);
  return ABody;
}

}  // namespace

TdmRivonex::TdmRivonex(TServiceOptions AOptions) : FOptions(std::move(AOptions)) {
  FPort = TParam::GetLocalPort();
  // The port is checked before the database is created or opened.
  if (!IsPortFree(FPort)) throw EFatalStartup(PortTakenText(FPort));
  TDBConnect::CreateAndConnectDB();
  try {
    // Any failure here ends startup, with advice about a missing or read-only database added to
    // the error text.
    TParam::SetTest();
  } catch (const std::exception& E) {
    throw EFatalStartup(std::string(E.what()) +
                        "\r\nБаза відсутня або в режимі \"ТІЛЬКИ ЧИТАННЯ\". Спробуйте запустити Rivonex з правами "
                        "АДМІНІСТРАТОРА або під користувачем, яким була установка програмного забезпечення. "
                        "Програма буде завершена");
  }
  // The app id is generated only when none is stored, so it stays the same across runs.
  if (TParam::GetAppId().empty()) TParam::SetAppId(NewGuidText());
  // Recovery completes before the server accepts any request.
  engine::RecoverData();
  StartServer();
  Context().Engine().StartLoops();
}

// CloseDM returns at once when it has already run, so an earlier explicit close is not repeated.
TdmRivonex::~TdmRivonex() { CloseDM(); }

void TdmRivonex::StartServer() {
  THttpLimits Limits;
  // The multiplication is done in uint64_t: 2048 MB is 2 147 483 648 bytes, which would overflow a
  // 32-bit int.
  Limits.MaxBodyBytes = uint64_t(TParam::GetMaxBodyMb()) * 1024 * 1024;
  try {
    FServer = std::make_unique<THttpService>(
        [this](TServiceRequest& ARequest) { return IdHTTPServer1CommandGet(ARequest); },
        [Limits](THttpRefusal ARefusal) { return RefusalAnswer(ARefusal, Limits); }, "0.0.0.0", FPort, Limits);
  } catch (const EFatalStartup&) {
    // Any fatal error from creating the server is reported as the port being taken.
    throw EFatalStartup(PortTakenText(FPort));
  }
}

TServiceAnswer TdmRivonex::IdHTTPServer1CommandGet(TServiceRequest& ARequest) {
  // A 400 answer already carrying the standard headers; the normal paths change only its fields,
  // while an exception rebuilds it.
  TServiceAnswer Answer = MessageAnswer(400, "");
  const std::string RequestId = NewGuidText();
  // The normalised path is repaired to valid UTF-8; routing then uses its ASCII lower-case form.
  const std::string Path = ToValidUtf8(NormalisePath(ARequest.Path()));
  const std::string LowerRoute = LowerAscii(RoutingPath(Path));
  // The route is found before the parameters are built, because its busy-guard flag decides
  // admission.
  const TRoute* Route = FindRoute(LowerRoute);

  std::string FPNum;
  bool Admitted = false;
  try {
    TRefusable<TParamList> Taken = BuildRequestParams(ARequest, Path);
    if (const TRefusal* Refusal = std::get_if<TRefusal>(&Taken)) {
      // The register is not known yet, so the line is logged without one.
      Log("", "Відхилено " + PrintableText(Path) + ": " + Refusal->Message, tmWarning);
      Answer.Status = 400;
      Answer.Body = MakeMessageJson(*Refusal);
      return Answer;
    }
    TParamList& Params = std::get<TParamList>(Taken);
    FPNum = Params.Value("num_fiscal");
    Log(FPNum, "ПОЧАТОК " + PrintableText(Path), tmDebug);
    if (TParam::GetViewInputData()) Log(FPNum, "Вхідні дані: " + Params.Text(), tmDebug);

    // Requests without num_fiscal skip the guard; an unknown route with a register number is still
    // guarded.
    if (!FPNum.empty() && (!Route || Route->BusyGuard)) {
      if (!FAdmission.TryAdmit(FPNum, Now())) {
        Answer.Status = 400;
        Answer.Body = MakeMessageJson(
            "Виконується попередній запит для \"" + FPNum + "\". Повторіть запит через 5-30 секунд.", tmWarning);
        // Admitted is still false here, so this request does not release the slot the earlier
        // request holds.
        return Answer;
      }
      Admitted = true;
    }
    // Set after admission; RequestId is later used to look up this request's shift state.
    Params.Set("DEV_REQUEST_ID", RequestId);
    Params.Set("DEV_TIME_REQUEST", std::to_string(NowUnix()));

    TRouteAnswer Result;
    // Checks run in order: stopping first, then an unknown method, then the long-offline warning
    // (check/sale only), and only then the handler.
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
    if (Result.AnswerText.empty()) Result.AnswerText = Result.Body;  // the front's own refusals
    Answer.ContentType = Result.ContentType;
    Answer.Body = std::move(Result.Body);
    // Only JSON answers pass through KeepMessageContract; artefact bytes are sent as they are.
    if (Answer.ContentType == kJsonContentType) Answer.Body = KeepMessageContract(std::move(Answer.Body));

    if (Result.Success) {
      Answer.Status = 200;
      // The shift-state header is added only to successful answers.
      if (std::optional<std::string> ShiftState = Context().Engine().ShiftStates().Take(RequestId))
        Answer.Headers.emplace_back("shift-state", *ShiftState);
    } else {
      Answer.Status = 400;
      Log(FPNum, "GET: " + Result.AnswerText, tmWarning);
    }
    Log(FPNum, "КІНЕЦЬ " + PrintableText(Path), tmDebug);
  } catch (const std::exception& E) {
    // The whole answer is rebuilt, so the content type is JSON again even after an artefact route.
    Answer = MessageAnswer(400, MakeMessageJson(E.what(), tmError));
    Log("", std::string("IdHTTPServer1CommandGet: ") + E.what(), tmError);
  }
  // Runs after success, refusal or a caught exception alike, so an admitted register never stays
  // busy.
  if (Admitted) FAdmission.Release(FPNum);
  return Answer;
}

void TdmRivonex::CloseDM() {
  {
    // The lock guards only the flag, so a second caller returns at once without waiting for the
    // shut-down.
    std::lock_guard Guard(FCloseLock);
    if (FClosed) return;
    FClosed = true;
  }
  // Cleared first, so requests arriving during the phases below get the stopping answer.
  FDo = false;
  TContext& Process = Context();
  Process.Engine().RequestLoopsStop();
  Log("", "STOP RIVONEX", tmDebug);
  // Gives requests already running the stopping phase to finish before their cloud calls are
  // cancelled.
  Process.Clock().Sleep(FOptions.StoppingPhase);
  // Cloud calls still running end now: their requests get the stopping answer, so the server
  // stops without waiting for the cloud.
  Process.Engine().CancelCloudCalls();
  // Stopped after the cancel, so no handler is left waiting on the cloud during the 2-second
  // grace.
  FServer->Stop(kAnswerGrace);
  Process.Engine().StopLoops();
  Process.Clock().Sleep(FOptions.DrainPhase);
  // The store is disconnected last, after the loops have stopped and the drain phase has passed.
  Process.Store().Disconnect();
}

}  // namespace rivonex::api
