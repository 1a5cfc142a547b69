#include "connector/engine/OfflineIssue.h"

#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "connector/engine/OfflineSession.h"
#include "connector/engine/ReportJson.h"
#include "connector/render/CheckLink.h"
#include "connector/render/DocumentPdf.h"
#include "connector/render/QrImage.h"
#include "connector/render/TextPrint.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::engine {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

// A failure of the issue after its number was taken; the message is also the log line.
struct EIssueFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the till asked of the print forms, before the stored list turns them all off so that the
// service renders nothing at upload.
struct TPrintWishes {
  bool Text;
  bool Pdf;
  bool Qr;
};

TPrintWishes TakePrintWishes(TParamList& AParams) {
  const TPrintWishes Wishes{!TextToBool(AParams.Value("no_text_print")), !TextToBool(AParams.Value("no_pdf")),
                            !TextToBool(AParams.Value("no_qr"))};
  for (const char* Name : {"no_text_print", "no_pdf", "no_qr"}) AParams.Set(Name, "1");
  return Wishes;
}

// The control value of an offline check: the SHA-256 of the list as it came, lines ended by CR LF.
std::string Checksum(const TParamList& AParams) { return Sha256Hex(AParams.Text() + "\r\n"); }

// How the operation counts among the shift's operations: a shift opening does, a Z report or a
// sending to a customer does not.
TTypeOperation RecordedType(TTypeOperation AType, const TParamList& AParams) {
  switch (AType) {
    case toSale:
    case toServiceInOut:
    case toCashWithdrawal: return AType;
    case toSession: return SameTextAscii(AParams.Value("action_type"), "OPEN_SHIFT") ? toSession : toNone;
    default: return toNone;
  }
}

double CashInBoxAfter(const TParamList& AParams, TTypeOperation AType, const std::string& AFPNum) {
  const bool Saved = TParam::GetSaveCashInBox(AFPNum);
  if (AType == toSession && !Saved) return 0;
  return TDBConnect::CurrentSumInBox(AFPNum) + TDBConnect::CashDelta(AParams, AType) +
         (Saved ? TParam::GetSumCashInBox(AFPNum) : 0.0);
}

bool HasReceipt(TTypeOperation AType) {
  return AType == toServiceInOut || AType == toSale || AType == toSession || AType == toCashWithdrawal;
}

// The local answer of the operation issued as ACheck, members in the order tills read them.
std::string BuildAnswer(const TReservCheck& ACheck, const TParamList& AParams, const TPrintWishes& AWishes) {
  const TTypeOperation Type = ACheck.TypeOperation;
  const std::string& FPNum = ACheck.NumFp;
  TJsonValue Answer = TJsonValue::Object();
  Answer.Add("ORDERNUM", TJsonValue::String(ACheck.OffID));
  Answer.Add("ORDERDATE", TJsonValue::String(FormatDateTime("yyyy-mm-dd", ACheck.UseDate)));
  Answer.Add("ORDERTIME", TJsonValue::String(FormatDateTime("hh:nn:ss", ACheck.UseDate)));
  if (Type != toSend) Answer.Add("cash_in_box", MoneyJson(CashInBoxAfter(AParams, Type, FPNum)));
  if (Type == toServiceInOut || Type == toSale || Type == toCashWithdrawal)
    Answer.Add("local_number", TJsonValue::Number(TextToInt(AParams.Value("local_number"))));
  Answer.Add("MAC", TJsonValue());
  std::string Qr;
  if (Type == toSale) {
    Answer.Add("link", TJsonValue::String(TParam::GetWebBaseUrl() + "/check/" + ACheck.OffID + "/html"));
    const std::string QrData = render::CheckVerificationLink(AParams.Value("checksum"), ACheck.UseDate, ACheck.OffID,
                                                             AParams.Value("total_sum"), FPNum);
    try {
      Qr = render::QrPngBase64(QrData);
    } catch (const std::exception& E) {
      throw EIssueFailed(std::string("QR_CODE: ") + E.what());
    }
    Answer.Add("qr", AWishes.Qr ? TJsonValue::String(Qr) : TJsonValue());
    Answer.Add("qr_data", TJsonValue::String(QrData));
  }
  if (HasReceipt(Type)) {
    const int Width = render::GetPrintWidth(AParams, false);
    const std::string Text = render::CreateTextPrint(ACheck, AParams, Width);
    if (Text.empty()) throw EIssueFailed("ExecuteInOffMode: Не вдалося згенерувати текстові дані");
    std::string Pdf;
    if (AWishes.Pdf) {
      Pdf = render::DocumentPdf(ACheck, AParams, Width, Text, Qr);
      if (Pdf.empty()) throw EIssueFailed("ExecuteInOffMode: Не вдалося згенерувати pdf");
    }
    Answer.Add("text_print", AWishes.Text ? TJsonValue::String(Text) : TJsonValue());
    Answer.Add("pdf", AWishes.Pdf ? TJsonValue::String(Pdf) : TJsonValue());
  }
  Answer.Add("is_offline", TJsonValue::Bool(true));
  return WriteJson(Answer);
}

// Issues the operation from the number taken for it and stores it; ANumberKept turns true once
// the operation holds the number for good.
TOperationResult IssueWithNumber(TParamList& AParams, TTypeOperation AType, const std::string& ANumber,
                                 bool& ANumberKept) {
  const std::string FPNum = AParams.Value("num_fiscal");
  AParams.Add("checksum", Checksum(AParams));
  const TPrintWishes Wishes = TakePrintWishes(AParams);
  TReservCheck Check;
  TDBConnect::GetOderDateTime(FPNum, ANumber, Check);
  if (Check.OffID.empty()) return TOperationResult::Refused("GetOderDateTime. offID - пустий");
  Check.TypeOperation = AType;
  const std::string Answer = BuildAnswer(Check, AParams, Wishes);
  TDBConnect::StoreOfflineOperation(ANumber, Base64Text(AParams.Text()), AType, Answer, AParams,
                                    RecordedType(AType, AParams));
  ANumberKept = true;
  if (!TParam::GetStartOfflineSession(FPNum)) TParam::SetStartOfflineSession(FPNum, Check.UseDate);
  return {true, Answer};
}

// A number taken for an operation that was not issued is never used again.
void BurnNumber(const std::string& AFPNum, const std::string& ANumber) {
  try {
    TDBConnect::ChangeStateForOffId(AFPNum, ANumber, "", soFree, toNone);
  } catch (const std::exception& E) {
    Log(AFPNum, std::string("ExecuteInOffMode (soFree): ") + E.what(), tmError);
  }
}

}  // namespace

TOperationResult ExecuteInOffMode(TParamList& AParams, TTypeOperation AType) {
  const std::string FPNum = AParams.Value("num_fiscal");
  Log(FPNum, "ExecuteInOffMode START", tmDebug);
  bool NumberAsked = false;
  std::string Number;
  bool NumberKept = false;
  TOperationResult Result;
  try {
    if (!TDBConnect::ExistsTokenForFP(AParams.Value("api_token"), FPNum, false)) {
      if (TParam::GetStartOfflineSession(FPNum)) ClearOfflineSessionWhenOnline(AParams, FPNum);
      return TOperationResult::Refused(
          "Перша операція не може бути в офлайн режимі або невірні дані авторизації. ФР(" + FPNum + ")");
    }
    NumberAsked = true;
    TRefusable<std::string> Taken = TDBConnect::GetOfflineId(FPNum, false);
    if (std::holds_alternative<TRefusal>(Taken)) {
      Result = TOperationResult::Refused("offline_num - пустий");
    } else {
      Number = std::get<std::string>(Taken);
      Result = IssueWithNumber(AParams, AType, Number, NumberKept);
    }
  } catch (const EIssueFailed& E) {
    Log(FPNum, E.what(), tmError);
    Result = TOperationResult::Refused(E.what());
  } catch (const std::exception& E) {
    Result = TOperationResult::Refused(std::string("ExecuteInOffMode: ") + E.what());
  }
  if (!Number.empty() && !NumberKept) BurnNumber(FPNum, Number);
  if (NumberAsked) Log(FPNum, "ExecuteInOffMode END", tmDebug);
  return Result;
}

}  // namespace rivonex::engine
