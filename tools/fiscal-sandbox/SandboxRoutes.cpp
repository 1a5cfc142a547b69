#include "common/ProcessContext.h"
#include "tools/fiscal-sandbox/SandboxRoutes.h"

#include <functional>
#include <stdexcept>

#include "common/CloudAnswer.h"
#include "common/DateTime.h"
#include "common/Encoding.h"
#include "common/Numbers.h"
#include "common/ParamList.h"
#include "tools/fiscal-sandbox/SandboxArtefacts.h"

namespace sandbox {

using namespace common;

namespace {

// A refusal of the request's data, as the service words it: 422 with the failing fields.
class EInvalidData : public std::runtime_error {
public:
  EInvalidData(const std::string& AField, const std::string& AProblem)
      : std::runtime_error(AProblem), FField(AField) {}
  const std::string& Field() const { return FField; }

private:
  std::string FField;
};

TJsonValue Str(const std::string& AText) { return TJsonValue::String(AText); }

TSandboxAnswer JsonAnswer(const TJsonValue& AJson, int AStatus = 200) { return {AStatus, "application/json", WriteJson(AJson)}; }

std::string Required(const TSandboxRequest& ARequest, const std::string& AName) {
  std::string Value = ARequest.Field(AName);
  if (Trim(Value).empty()) throw EInvalidData(AName, "Поле " + AName + " обов'язкове.");
  return Value;
}

std::string DateTimeField(int64_t AUnix) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", UnixToLocal(AUnix)); }

TSaleDraft SaleDraft(const TSandboxRequest& ARequest) {
  TSaleDraft Draft{Required(ARequest, "num_fiscal"), ARequest.Field("local_number"), ARequest.Field("action_type"),
                   Required(ARequest, "total_sum"), {}, {}};
  for (size_t I = 0;; ++I) {
    const std::string Prefix = "products[" + std::to_string(I) + "]";
    const std::string Name = ARequest.Field(Prefix + "[name]");
    if (Name.empty()) break;
    Draft.Products.push_back({Name, ARequest.Field(Prefix + "[amount]"), ARequest.Field(Prefix + "[price]"),
                              ARequest.Field(Prefix + "[cost]")});
  }
  for (size_t I = 0;; ++I) {
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    const std::string Sum = ARequest.Field(Prefix + "[sum]");
    if (Sum.empty()) break;
    try {
      TextToFloat(Sum);
    } catch (const EConvertError&) {
      throw EInvalidData(Prefix + "[sum]", "Сума оплати має бути числом.");
    }
    Draft.Payments.push_back({ARequest.Field(Prefix + "[code]"), ARequest.Field(Prefix + "[name]"), Sum});
  }
  return Draft;
}

TSandboxAnswer CheckSale(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  return JsonAnswer(ReceiptJson(AContext.State.IssueSale(SaleDraft(ARequest))));
}

TJsonValue ShiftEventJson(const TShiftEvent& AEvent) {
  const TDateTime Issued = UnixToLocal(AEvent.IssuedUnix);
  return TJsonValue::Object()
      .Add("ORDERNUM", Str(AEvent.OrderNum))
      .Add("ORDERDATE", Str(FormatDateTime("yyyy-mm-dd", Issued)))
      .Add("ORDERTIME", Str(FormatDateTime("hh:nn:ss", Issued)))
      .Add("cash_in_box", TJsonValue::Number(MoneyText(AEvent.Register.CashInBox)))
      .Add("next_z_number", TJsonValue::Number(AEvent.Register.NextZNumber));
}

TSandboxAnswer Shift(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const std::string FiscalNum = Required(ARequest, "num_fiscal");
  const std::string ActionType = UpperAscii(Required(ARequest, "action_type"));
  if (ActionType == "OPEN_SHIFT") {
    if (const std::optional<TShiftEvent> Event = AContext.State.OpenShift(FiscalNum))
      return JsonAnswer(ShiftEventJson(*Event));
    return JsonAnswer(TJsonValue::Object().Add("message", Str("ДПС зміна вже відкрита")).Add("code", TJsonValue::Number(-2)),
                      400);
  }
  if (ActionType == "Z_REPORT") {
    if (const std::optional<TShiftEvent> Event = AContext.State.CloseShift(FiscalNum))
      return JsonAnswer(ShiftEventJson(*Event));
    return MessageAnswer(400, "Зміна не відкрита");
  }
  throw EInvalidData("action_type", "Невідомий action_type.");
}

// The cashier's identity derives from the token, so one token always shows one user.
std::string UserId(const std::string& AToken) {
  const std::string Subject = TokenSubject(AToken);
  return Subject.empty() ? Sha256Hex(AToken).substr(0, 16) : Subject;
}

TSandboxAnswer ShiftPing(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const TRegister Register = AContext.State.Register(Required(ARequest, "num_fiscal"));
  const int64_t Now = NowUnix();
  constexpr int64_t kCertificateLifeSeconds = 365LL * 24 * 3600;
  TJsonValue Answer = TJsonValue::Object()
                          .Add("shift_state", TJsonValue::Bool(Register.ShiftOpen))
                          .Add("is_offline", TJsonValue::Bool(false))
                          .Add("SERVER_TIME", Str(DateTimeField(Now)))
                          .Add("OPEN_SESSION_TIME", Register.ShiftOpen ? Str(DateTimeField(Register.ShiftOpenedUnix))
                                                                        : TJsonValue())
                          .Add("request_start_time_unix", Str(std::to_string(Now)))
                          .Add("user_signature", TJsonValue::Object()
                                                     .Add("user_id", Str(UserId(ARequest.Token())))
                                                     .Add("full_name", Str("Касир Пісочниці"))
                                                     .Add("cert_end_data", Str(DateTimeField(Now + kCertificateLifeSeconds))))
                          .Add("ping_retry", TJsonValue::Number(5))
                          .Add("ignore_off_deadline", TJsonValue::Bool(false));
  return JsonAnswer(Answer);
}

TSandboxAnswer TaxObjects(const TRouteContext& AContext, const std::string& AFiscalNum) {
  const TRegister Register = AContext.State.Register(AFiscalNum);
  TJsonValue Shift;
  if (Register.ShiftOpen)
    Shift = TJsonValue::Object()
                .Add("opened_at", Str(DateTimeField(Register.ShiftOpenedUnix)))
                .Add("totals", TJsonValue::Object().Add("cash_in_box_start", TJsonValue::Number(MoneyText(Register.CashInBox))));
  const TJsonValue TaxObject = TJsonValue::Object()
                                   .Add("name", Str("Пісочниця"))
                                   .Add("num_fiscal", Str(AFiscalNum))
                                   .Add("shift", std::move(Shift))
                                   .Add("next_z_number", TJsonValue::Number(Register.NextZNumber))
                                   .Add("settings", TJsonValue::Object().Add("save_cash_in_box", Str("false")));
  return JsonAnswer(TJsonValue::Object().Add("data", TJsonValue::Array().Push(TaxObject)));
}

// checks/<id>/<form>
TSandboxAnswer CheckArtefact(const TRouteContext& AContext, const std::string& AId, const std::string& AForm) {
  const std::optional<TReceipt> Receipt = AContext.State.FindReceipt(AId);
  if (!Receipt) return MessageAnswer(404, "Чек не знайдено");
  if (AForm == "json") return JsonAnswer(ReceiptJson(*Receipt));
  if (AForm == "text") return {200, "text/plain; charset=utf-8", ReceiptText(*Receipt)};
  if (AForm == "qr") return {200, "image/png", QrPng(ReceiptQrData(*Receipt, AContext.TaxCheckBase))};
  if (AForm == "pdf") return {200, "application/pdf", TextPdf(ReceiptText(*Receipt))};
  return MessageAnswer(404, "Невідомий формат чека");
}

std::vector<std::string> Segments(const std::string& APath) {
  std::vector<std::string> Result;
  size_t Start = 0;
  while (true) {
    const size_t End = APath.find('/', Start);
    Result.push_back(APath.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) return Result;
    Start = End + 1;
  }
}

TSandboxAnswer Route(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const std::string& Path = ARequest.Path;
  if (Path == "check/sale") return CheckSale(AContext, ARequest);
  if (Path == "shift") return Shift(AContext, ARequest);
  if (Path == "shift/ping") return ShiftPing(AContext, ARequest);
  const std::vector<std::string> Parts = Segments(Path);
  if (Parts.size() == 2 && Parts[0] == "tax_objects" && !Parts[1].empty()) return TaxObjects(AContext, Parts[1]);
  if (Parts.size() == 3 && Parts[0] == "checks") return CheckArtefact(AContext, Parts[1], Parts[2]);
  return MessageAnswer(404, "Метод не знайдено: " + Path);
}

}  // namespace

TSandboxAnswer MessageAnswer(int AStatus, const std::string& AMessage) {
  return JsonAnswer(TJsonValue::Object().Add("message", Str(AMessage)), AStatus);
}

TSandboxAnswer ApiAnswer(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  try {
    return Route(AContext, ARequest);
  } catch (const EInvalidData& E) {
    TJsonValue Errors = TJsonValue::Object().Add(E.Field(), TJsonValue::Array().Push(Str(E.what())));
    return JsonAnswer(TJsonValue::Object().Add("message", Str("The given data was invalid.")).Add("errors", std::move(Errors)),
                      422);
  }
}

}  // namespace sandbox
