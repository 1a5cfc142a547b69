/*
 * Answers the sandbox's service API. ApiAnswer hands each request to Route, which first looks for
 * an exact path in kRoutes, runs Admit to check the named register and the certificate, and calls
 * the handler. Paths outside the table are split into segments for tax_objects and
 * checks/<id>/<form>. Handlers validate fields with the helpers here, which throw InvalidData
 * refusals, then read or change the shared register state in AContext.State; any ERefusal thrown
 * along the way becomes the JSON answer with its status. Every time the service reports is the
 * system clock shifted by Settings.ClockOffsetSeconds.
 */
#include "common/ProcessContext.h"
#include "tools/fiscal-sandbox/SandboxRoutes.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "common/CloudAnswer.h"
#include "common/DateTime.h"
#include "common/Encoding.h"
#include "common/Numbers.h"
#include "common/ParamList.h"
#include "tools/fiscal-sandbox/SandboxArtefacts.h"
#include "tools/fiscal-sandbox/SandboxRefusals.h"

namespace sandbox {

using namespace common;

namespace {

constexpr int64_t kSecondsPerDay = 24 * 3600;

TJsonValue Str(const std::string& AText) { return TJsonValue::String(AText); }

TSandboxAnswer JsonAnswer(const TJsonValue& AJson, int AStatus = 200) { return {AStatus, "application/json", WriteJson(AJson)}; }

// ClockOffsetSeconds lets a test move the service's clock: an offset of -3600 makes issued
// documents and SERVER_TIME an hour behind the machine.
int64_t ServiceNow(const TRouteContext& AContext) { return NowUnix() + AContext.Settings.ClockOffsetSeconds; }

std::string DateTimeField(int64_t AUnix) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", UnixToLocal(AUnix)); }

// The certificate ends CertificateDays after the service's now. With 30 days and now at unix
// 1000000, it ends at 1000000 + 30 × 86400 = 3592000. Zero or fewer days put the end at or before
// now, which Admit treats as ended for signing methods.
std::string CertificateEnd(const TRouteContext& AContext) {
  return DateTimeField(ServiceNow(AContext) + AContext.Settings.CertificateDays * kSecondsPerDay);
}

// Text made only of spaces counts as missing, yet the value is returned untrimmed.
std::string Required(const TSandboxRequest& ARequest, const std::string& AName) {
  std::string Value = ARequest.Field(AName);
  if (Trim(Value).empty()) throw InvalidData(AName, "Поле " + AName + " обов'язкове.");
  return Value;
}

// A sum: required, a number, and not negative.
std::string MoneyField(const TSandboxRequest& ARequest, const std::string& AName) {
  // The sum is returned as the caller wrote it: "10.0" stays "10.0", so the issued document keeps
  // the caller's text and the parse only checks it.
  const std::string Value = Required(ARequest, AName);
  double Number;
  try {
    Number = TextToFloat(Value);
  } catch (const EConvertError&) {
    throw InvalidData(AName, "Поле " + AName + " має бути числом.");
  }
  if (Number < 0) throw InvalidData(AName, "Поле " + AName + " не може бути від'ємним.");
  return Value;
}

int IntField(const TSandboxRequest& ARequest, const std::string& AName) {
  try {
    // A missing field keeps Required's own refusal, since InvalidData is not an EConvertError.
    // Only a failed conversion gets the whole-number message.
    return static_cast<int>(TextToInt(Required(ARequest, AName)));
  } catch (const EConvertError&) {
    throw InvalidData(AName, "Поле " + AName + " має бути цілим числом.");
  }
}

// action_type in upper case, one of AAllowed; ADefault when absent (empty: required).
std::string ActionType(const TSandboxRequest& ARequest, std::initializer_list<std::string_view> AAllowed,
                       const std::string& ADefault = {}) {
  const std::string Given = ARequest.Field("action_type");
  // With AAllowed {"Z_SALE", "RETURN"} and default "Z_SALE", an absent action_type gives "Z_SALE"
  // and "return" gives "RETURN". With no default, an absent one is refused as required.
  const std::string Type = Trim(Given).empty() && !ADefault.empty() ? ADefault : UpperAscii(Required(ARequest, "action_type"));
  if (std::find(AAllowed.begin(), AAllowed.end(), Type) == AAllowed.end())
    throw InvalidData("action_type", "Невідомий action_type.");
  return Type;
}

// A document issued offline names its reserved number and when it was issued.
void AddOfflineMark(const TSandboxRequest& ARequest, TCheckDraft& ADraft) {
  const std::string OfflineId = ARequest.Field("offline_id");
  ADraft.OfflineId = Trim(OfflineId);
  // Without an offline_id, date is not read and the offline time stays as Draft set it.
  if (ADraft.OfflineId.empty()) return;
  try {
    // A date that fails to convert is refused on date with the expected format. A missing date
    // keeps Required's refusal, which passes through this catch.
    ADraft.OfflineUnix = LocalToUnix(ParseLocalDateTime(Required(ARequest, "date")));
  } catch (const EConvertError&) {
    throw InvalidData("date", "Поле date має бути датою dd.mm.yyyy hh:mm:ss.");
  }
}

TCheckDraft Draft(const TSandboxRequest& ARequest, const std::string& AActionType, const std::string& ATotalSum) {
  // The remaining members start empty or 0 until AddOfflineMark and the calling handler fill them.
  TCheckDraft Draft{Required(ARequest, "num_fiscal"), ARequest.Field("local_number"), AActionType, ATotalSum, {}, {}, {}, 0};
  AddOfflineMark(ARequest, Draft);
  return Draft;
}

// The issued document's answer; a money document comes with its printable forms unless the
// client asked for none of them (no_text_print, no_pdf, no_qr), as the service renders them.
TSandboxAnswer DocumentAnswer(const TRouteContext& AContext, const TSandboxRequest& ARequest, const TReceipt& AReceipt) {
  TJsonValue Json = ReceiptJson(AReceipt);
  // Documents that IsMoneyDocument rejects get only the receipt JSON, with no printable forms.
  if (!IsMoneyDocument(AReceipt.Check.ActionType)) return JsonAnswer(Json);
  const std::string Text = ReceiptText(AReceipt);
  // A suppressed form still appears in the answer as null rather than being left out.
  Json.Add("text_print", TextToBool(ARequest.Field("no_text_print")) ? TJsonValue() : Str(Base64Text(Text)));
  Json.Add("pdf", TextToBool(ARequest.Field("no_pdf")) ? TJsonValue() : Str(Base64Text(TextPdf(Text))));
  const std::string& Type = AReceipt.Check.ActionType;
  // Only sales and returns get a QR code, and qr_data is sent even when no_qr drops the image.
  if (Type == "Z_SALE" || Type == "RETURN") {
    const std::string QrData = ReceiptQrData(AReceipt, AContext.TaxCheckBase);
    Json.Add("qr", TextToBool(ARequest.Field("no_qr")) ? TJsonValue() : Str(Base64Text(QrPng(QrData))));
    Json.Add("qr_data", Str(QrData));
  }
  return JsonAnswer(Json);
}

TSandboxAnswer Issue(const TRouteContext& AContext, const TSandboxRequest& ARequest, const TCheckDraft& ADraft) {
  // The document is stamped with the service's shifted clock, not the machine's.
  return DocumentAnswer(AContext, ARequest, AContext.State.Issue(ADraft, ServiceNow(AContext)));
}

TSandboxAnswer CheckSale(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  TCheckDraft Sale = Draft(ARequest, ActionType(ARequest, {"Z_SALE", "RETURN"}, "Z_SALE"), MoneyField(ARequest, "total_sum"));
  // Products are read from index 0 up to the first missing or empty name, so a gap ends the list:
  // products[0] and products[2] give one product. Their amount, price and cost are passed on
  // unchecked.
  for (size_t I = 0;; ++I) {
    const std::string Prefix = "products[" + std::to_string(I) + "]";
    const std::string Name = ARequest.Field(Prefix + "[name]");
    if (Name.empty()) break;
    Sale.Products.push_back({Name, ARequest.Field(Prefix + "[amount]"), ARequest.Field(Prefix + "[price]"),
                             ARequest.Field(Prefix + "[cost]")});
  }
  for (size_t I = 0;; ++I) {
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    // Payments stop at the first empty sum, and each sum found is checked as money.
    if (ARequest.Field(Prefix + "[sum]").empty()) break;
    Sale.Payments.push_back({ARequest.Field(Prefix + "[code]"), ARequest.Field(Prefix + "[name]"),
                             MoneyField(ARequest, Prefix + "[sum]")});
  }
  return Issue(AContext, ARequest, Sale);
}

// A service input or output: one payment of the form "type" (cash, "0", unless given).
TSandboxAnswer CheckService(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  // The sum is checked before action_type and serves as both the total and the single payment.
  const std::string Sum = MoneyField(ARequest, "sum");
  TCheckDraft Service = Draft(ARequest, ActionType(ARequest, {"SERVICE_INPUT", "SERVICE_OUTPUT"}), Sum);
  const std::string Type = ARequest.Field("type"), Name = ARequest.Field("name");
  Service.Payments.push_back({Type.empty() ? "0" : Type, Name.empty() ? "ГОТІВКА" : Name, Sum});
  return Issue(AContext, ARequest, Service);
}

TSandboxAnswer CashWithdrawal(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const std::string Sum = MoneyField(ARequest, "sum");
  TCheckDraft Withdrawal = Draft(ARequest, ActionType(ARequest, {"CASH_WITHDRAWAL"}), Sum);
  // A withdrawal is always one payment with form code "0", named by the required name field.
  Withdrawal.Payments.push_back({"0", Required(ARequest, "name"), Sum});
  return Issue(AContext, ARequest, Withdrawal);
}

TSandboxAnswer Shift(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  // Shift documents carry no money, so their total is fixed at "0.00".
  return Issue(AContext, ARequest, Draft(ARequest, ActionType(ARequest, {"OPEN_SHIFT", "Z_REPORT"}), "0.00"));
}

TSandboxAnswer SwitchOnline(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  return Issue(AContext, ARequest, Draft(ARequest, ActionType(ARequest, {"TO_OFFLINE", "TO_ONLINE"}), "0.00"));
}

bool IsPhone(const std::string& AText) {
  // Accepts 9 to 13 characters, each a digit or '+', with '+' allowed at any position.
  return AText.size() >= 9 && AText.size() <= 13 &&
         std::all_of(AText.begin(), AText.end(), [](char C) { return (C >= '0' && C <= '9') || C == '+'; });
}

TSandboxAnswer SendToCustomer(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const std::string Channel = ActionType(ARequest, {"SMS", "EMAIL", "VIBER"});
  const std::string Recipient = Required(ARequest, "recipient");
  // EMAIL only needs an '@', while SMS and VIBER need IsPhone. The recipient is checked before the
  // receipt is looked up, so a bad recipient is reported even for an unknown check.
  const bool Valid = Channel == "EMAIL" ? Recipient.find('@') != std::string::npos : IsPhone(Recipient);
  if (!Valid) throw InvalidData("recipient", "Некоректний отримувач.");
  const std::optional<TReceipt> Receipt = AContext.State.FindReceipt(Required(ARequest, "check_number"));
  if (!Receipt) throw Refusal(TRefusalKind::rkNotFound);
  return JsonAnswer(TJsonValue::Object()
                        .Add("message", Str("Чек надіслано"))
                        .Add("ORDERNUM", Str(Receipt->OrderNum))
                        .Add("recipient", Str(Recipient)));
}

// The cashier's identity derives from the token, so one token always shows one user.
std::string UserId(const std::string& AToken) {
  const std::string Subject = TokenSubject(AToken);
  // When TokenSubject gives nothing, the id is the first 16 hex digits of the token's SHA-256, so
  // equal tokens map to one id.
  return Subject.empty() ? Sha256Hex(AToken).substr(0, 16) : Subject;
}

TJsonValue UserSignature(const TRouteContext& AContext, const std::string& AUserId) {
  return TJsonValue::Object()
      .Add("user_id", Str(AUserId))
      .Add("full_name", Str(AContext.Settings.CashierName))
      .Add("cert_end_data", Str(CertificateEnd(AContext)));
}

TSandboxAnswer ShiftPing(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const TRegister Register = AContext.State.Register(Required(ARequest, "num_fiscal"));
  const TServiceSettings& Settings = AContext.Settings;
  const int64_t Now = ServiceNow(AContext);
  // OPEN_SESSION_TIME is null while the shift is closed, and request_start_time_unix is sent as a
  // string holding the service's unix time.
  TJsonValue Answer =
      TJsonValue::Object()
          .Add("shift_state", TJsonValue::Bool(Register.ShiftOpen))
          .Add("is_offline", TJsonValue::Bool(Register.Offline))
          .Add("SERVER_TIME", Str(DateTimeField(Now)))
          .Add("OPEN_SESSION_TIME", Register.ShiftOpen ? Str(DateTimeField(Register.ShiftOpenedUnix)) : TJsonValue())
          .Add("request_start_time_unix", Str(std::to_string(Now)))
          .Add("user_signature", UserSignature(AContext, UserId(ARequest.Token())))
          .Add("ping_retry", TJsonValue::Number(Settings.PingRetryMinutes))
          .Add("ignore_off_deadline", TJsonValue::Bool(Settings.IgnoreOffDeadline));
  // log_host is left out entirely when no log host is set.
  if (!Settings.LogHost.empty()) Answer.Add("log_host", Str(Settings.LogHost));
  return JsonAnswer(Answer);
}

TSandboxAnswer LastCheck(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const std::optional<TReceipt> Last =
      AContext.State.LastDocument(Required(ARequest, "num_fiscal"), std::string(Trim(ARequest.Field("local_number"))));
  if (!Last) throw Refusal(TRefusalKind::rkNotFound);
  return JsonAnswer(ReceiptJson(*Last));
}

TSandboxAnswer DelLastCheck(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  // The success message is reached only when DeleteLastCheck returns without throwing.
  AContext.State.DeleteLastCheck(Required(ARequest, "num_fiscal"), Required(ARequest, "order_num"),
                                 std::string(Trim(ARequest.Field("local_number"))));
  return MessageAnswer(200, "Документ видалено");
}

TSandboxAnswer ReservedChecks(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  TJsonValue Numbers = TJsonValue::Array();
  // count must be a whole number, and each number State.Reserve gives back is answered as a
  // string.
  for (const std::string& Number : AContext.State.Reserve(Required(ARequest, "num_fiscal"), IntField(ARequest, "count")))
    Numbers.Push(Str(Number));
  return JsonAnswer(Numbers);
}

// "dd.mm.yyyy", a real calendar day.
std::chrono::local_days PeriodDay(const TSandboxRequest& ARequest, const std::string& AName) {
  const std::string Text = Required(ARequest, AName);
  try {
    // Only the exact dd.mm.yyyy shape is read, and year_month_day::ok rejects days that do not
    // exist, such as 30.02.2024.
    if (Text.size() == 10 && Text[2] == '.' && Text[5] == '.') {
      const std::chrono::year_month_day Day{std::chrono::year(int(TextToInt(Text.substr(6, 4)))),
                                            std::chrono::month(unsigned(TextToInt(Text.substr(3, 2)))),
                                            std::chrono::day(unsigned(TextToInt(Text.substr(0, 2))))};
      if (Day.ok()) return std::chrono::local_days(Day);
    }
  } catch (const EConvertError&) {
  }
  // Every failure, whether of shape, conversion or calendar, ends in this one refusal.
  throw InvalidData(AName, "Поле " + AName + " має бути датою dd.mm.yyyy.");
}

TSandboxAnswer ZReportPeriod(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const std::chrono::local_days From = PeriodDay(ARequest, "from"), To = PeriodDay(ARequest, "to");
  if (To < From) throw InvalidData("to", "Кінець періоду раніше його початку.");
  // Whole days are covered, from the first second of From to the last second of To. So from = to =
  // 01.03.2024 spans 86400 seconds, ending 86399 seconds after the start.
  const int64_t FromUnix = LocalToUnix(TDateTime(From)), ToUnix = LocalToUnix(TDateTime(To)) + kSecondsPerDay - 1;
  // Without a register, the period report covers every register.
  std::vector<std::string> FiscalNums{std::string(Trim(ARequest.Field("num_fiscal")))};
  // An empty or blank num_fiscal widens the report to every register, in the order State.Registers
  // gives them.
  if (FiscalNums[0].empty()) {
    FiscalNums.clear();
    for (const TRegister& Register : AContext.State.Registers()) FiscalNums.push_back(Register.FiscalNum);
  }
  TJsonValue Reports = TJsonValue::Array();
  for (const std::string& Register : FiscalNums)
    for (const TReceipt& Report : AContext.State.ZReports(Register, FromUnix, ToUnix))
      Reports.Push(ReceiptJson(Report).Add("z_number", TJsonValue::Number(Report.ZNumber)));
  const size_t Count = Reports.Items().size();
  return JsonAnswer(TJsonValue::Object()
                        .Add("from", Str(ARequest.Field("from")))
                        .Add("to", Str(ARequest.Field("to")))
                        .Add("count", TJsonValue::Number(static_cast<long long>(Count)))
                        .Add("z_reports", std::move(Reports)));
}

TSandboxAnswer Authenticate(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  const std::string Email = Required(ARequest, "email");
  const std::string Password = Required(ARequest, "password");
  // The id comes from the lower-cased email, so letter case alone never changes it.
  const std::string UserId = Sha256Hex(LowerAscii(Email)).substr(0, 16);
  const std::string Header = Base64Text(R"({"alg":"HS256","typ":"JWT"})");
  const std::string Payload = Base64Text(WriteJson(TJsonValue::Object().Add("sub", Str(UserId)).Add("email", Str(Email))));
  // Any password is accepted: it only feeds the last part, the SHA-256 hex of header.payload
  // followed by the password. The token already carries the "Bearer " prefix.
  const std::string Token = "Bearer " + Header + "." + Payload + "." + Sha256Hex(Header + "." + Payload + Password);
  return JsonAnswer(TJsonValue::Object()
                        .Add("token", Str(Token))
                        .Add("user", TJsonValue::Object()
                                         .Add("id", Str(UserId))
                                         .Add("email", Str(Email))
                                         .Add("full_name", Str(AContext.Settings.CashierName))
                                         .Add("signature", TJsonValue::Object().Add("cert_end_data", Str(CertificateEnd(AContext))))));
}

TJsonValue TaxObjectJson(const TRouteContext& AContext, const TRegister& ARegister) {
  TJsonValue Shift;
  // shift stays null while the register's shift is closed.
  if (ARegister.ShiftOpen)
    Shift = TJsonValue::Object()
                .Add("opened_at", Str(DateTimeField(ARegister.ShiftOpenedUnix)))
                .Add("cashier", TJsonValue::Object().Add("full_name", Str(AContext.Settings.CashierName)))
                .Add("totals", TJsonValue::Object().Add("cash_in_box_start",
                                                        TJsonValue::Number(MoneyText(ARegister.CashInBoxStart))));
  // The organisation details are the same fixed values for every register. save_cash_in_box is
  // sent as the string "true" or "false", not as a JSON boolean.
  return TJsonValue::Object()
      .Add("name", Str("Пісочниця"))
      .Add("org_name", Str("ТОВ \"Пісочниця\""))
      .Add("address", Str("м. Київ, вул. Тестова, 1"))
      .Add("ipn", Str("123456789012"))
      .Add("tin", Str("12345678"))
      .Add("advertising", TJsonValue::Array().Push(Str("Дякуємо за покупку!")))
      .Add("num_fiscal", Str(ARegister.FiscalNum))
      .Add("shift", std::move(Shift))
      .Add("next_z_number", TJsonValue::Number(ARegister.NextZNumber))
      .Add("settings", TJsonValue::Object().Add("save_cash_in_box", Str(ARegister.SaveCashInBox ? "true" : "false")));
}

// tax_objects/<register>: that register's object; tax_objects alone: every register's.
TSandboxAnswer TaxObjects(const TRouteContext& AContext, const std::string& AFiscalNum) {
  TJsonValue Data;
  // An empty fiscal number, from "tax_objects" or "tax_objects/", lists every register as an
  // array; otherwise data is one object.
  if (AFiscalNum.empty()) {
    Data = TJsonValue::Array();
    for (const TRegister& Register : AContext.State.Registers()) Data.Push(TaxObjectJson(AContext, Register));
  } else {
    Data = TaxObjectJson(AContext, AContext.State.Register(AFiscalNum));
  }
  return JsonAnswer(TJsonValue::Object().Add("data", std::move(Data)));
}

// checks/<id>/<form>
TSandboxAnswer CheckArtefact(const TRouteContext& AContext, const std::string& AId, const std::string& AForm) {
  const std::optional<TReceipt> Receipt = AContext.State.FindReceipt(AId);
  // An unknown id and an unknown form both answer 404 with a message, not through a refusal.
  if (!Receipt) return MessageAnswer(404, "Чек не знайдено");
  if (AForm == "json") return JsonAnswer(ReceiptJson(*Receipt));
  if (AForm == "text") return {200, "text/plain; charset=utf-8", ReceiptText(*Receipt)};
  if (AForm == "qr") return {200, "image/png", QrPng(ReceiptQrData(*Receipt, AContext.TaxCheckBase))};
  if (AForm == "pdf") return {200, "application/pdf", TextPdf(ReceiptText(*Receipt))};
  return MessageAnswer(404, "Невідомий формат чека");
}

// What a method asks of the register it names before it is answered.
enum class TAdmission {
  adAny,       // names no register, or only reads
  adRegister,  // num_fiscal required; a blocked register is refused
  adSigning,   // as adRegister, and the signing certificate must not have ended
};

struct TRoute {
  std::string_view Path;
  TSandboxAnswer (*Handler)(const TRouteContext&, const TSandboxRequest&);
  TAdmission Admission;
};

// Paths are matched exactly and case-sensitively, so "shift" and "shift/ping" are separate rows.
// Only paths not found here reach the segment matching in Route.
constexpr std::array kRoutes{
    TRoute{"authenticate", Authenticate, TAdmission::adAny},
    TRoute{"check/sale", CheckSale, TAdmission::adSigning},
    TRoute{"check/service", CheckService, TAdmission::adSigning},
    TRoute{"check/cash-withdrawal", CashWithdrawal, TAdmission::adSigning},
    TRoute{"check/send-to-customer", SendToCustomer, TAdmission::adAny},
    TRoute{"shift", Shift, TAdmission::adSigning},
    TRoute{"shift/ping", ShiftPing, TAdmission::adRegister},
    TRoute{"shift/lastCheck", LastCheck, TAdmission::adRegister},
    TRoute{"shift/delLastCheck", DelLastCheck, TAdmission::adRegister},
    TRoute{"shift/get-reserved-checks", ReservedChecks, TAdmission::adRegister},
    TRoute{"shift/switch-online", SwitchOnline, TAdmission::adSigning},
    TRoute{"shift/zReport/period", ZReportPeriod, TAdmission::adAny},
};

void Admit(const TRouteContext& AContext, const TSandboxRequest& ARequest, TAdmission AAdmission) {
  // adAny routes skip every check, even when they name a register.
  if (AAdmission == TAdmission::adAny) return;
  // For adRegister and adSigning, a missing num_fiscal is refused before the handler runs, and a
  // blocked register answers rv_006.
  if (AContext.State.Register(Required(ARequest, "num_fiscal")).Blocked) throw Refusal(TRefusalKind::rkBlocked);
  // The certificate is judged only by CertificateDays: zero or fewer days refuse signing methods
  // with rv_002.
  if (AAdmission == TAdmission::adSigning && AContext.Settings.CertificateDays <= 0)
    throw Refusal(TRefusalKind::rkCertificateEnded);
}

std::vector<std::string> Segments(const std::string& APath) {
  std::vector<std::string> Result;
  size_t Start = 0;
  while (true) {
    const size_t End = APath.find('/', Start);
    // Every slash starts a new segment. So "checks/7/pdf" gives three parts, "tax_objects/" gives
    // "tax_objects" and "", and an empty path gives one empty part. The result is never empty,
    // which Route's Parts[0] relies on.
    Result.push_back(APath.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) return Result;
    Start = End + 1;
  }
}

TSandboxAnswer Route(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  for (const TRoute& Row : kRoutes)
    if (Row.Path == ARequest.Path) {
      Admit(AContext, ARequest, Row.Admission);
      return Row.Handler(AContext, ARequest);
    }
  const std::vector<std::string> Parts = Segments(ARequest.Path);
  // This matches tax_objects with at most one more segment, and that second segment names the
  // register.
  if (Parts[0] == "tax_objects" && Parts.size() <= 2) return TaxObjects(AContext, Parts.size() == 2 ? Parts[1] : "");
  if (Parts.size() == 3 && Parts[0] == "checks") return CheckArtefact(AContext, Parts[1], Parts[2]);
  // Any other path answers 404 with the path in the message.
  return MessageAnswer(404, "Метод не знайдено: " + ARequest.Path);
}

}  // namespace

TSandboxAnswer MessageAnswer(int AStatus, const std::string& AMessage) {
  return JsonAnswer(TJsonValue::Object().Add("message", Str(AMessage)), AStatus);
}

TSandboxAnswer ApiAnswer(const TRouteContext& AContext, const TSandboxRequest& ARequest) {
  try {
    return Route(AContext, ARequest);
  } catch (const ERefusal& E) {
    // Only ERefusal is turned into an answer; any other exception propagates to ApiAnswer's
    // caller.
    return JsonAnswer(E.Json(), E.Status());
  }
}

}  // namespace sandbox
