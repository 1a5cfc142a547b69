/*
 * Builds the text receipt of a document in a TReceiptText of the requested width. CreateTextPrint
 * runs the steps in a fixed order: the organisation header, a body chosen by the operation type,
 * and the bottom with the check number, date, mode, fiscal number and closing texts. Request
 * values reach the receipt through TItem or PrintableValue, so none of them can break a line.
 * Sales also gather their taxes in TSaleTaxes as the products are printed. Any exception during
 * rendering is logged and produces an empty result.
 */
#include "connector/render/TextPrint.h"

#include <algorithm>
#include <optional>

#include "common/DateTime.h"
#include "common/Encoding.h"
#include "common/Log.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "connector/context/Context.h"
#include "connector/render/OrgHead.h"
#include "connector/render/ReceiptText.h"
#include "connector/render/ReportForms.h"
#include "connector/render/SaleTaxes.h"
#include "connector/render/TextLines.h"
#include "connector/store/Store.h"
#include "connector/store/TParam.h"

namespace rivonex::render {

using namespace common;
namespace TParam = store::TParam;

namespace {

// All three loop limits are inclusive, so at most 501 products, 11 payments and 21 excise stamps
// are read. Each loop also stops at the first empty entry.
constexpr int kLastProduct = 500;
constexpr int kLastPayment = 10;
constexpr int kLastExciseStamp = 20;

// The test flag is read again at each call from the store of the current Context.
bool TestMode() { return Context().Store().TestMode(); }

// One element of a list of the request ("products", "payments"), its fields printable.
class TItem {
public:
  // Each field read goes through PrintableValue, so text taken from the request cannot break
  // receipt lines.
  TItem(const TParamList& AParams, const char* AList, int AIndex) : FItem(AParams, AList, AIndex) {}
  std::string Text(std::string_view AName) const { return PrintableValue(FItem.Field(AName)); }
  std::string Trimmed(std::string_view AName) const { return std::string(Trim(Text(AName))); }
  // The amount is parsed from the printable text of the field, so an empty or invalid field is
  // handled however TextToFloat handles it.
  double Amount(std::string_view AName) const { return TextToFloat(Text(AName)); }

private:
  mutable TListItem FItem;  // its name buffer changes with every field read
};

TItem Product(const TParamList& AParams, int AIndex) { return {AParams, "products", AIndex}; }
TItem Payment(const TParamList& AParams, int AIndex) { return {AParams, "payments", AIndex}; }

std::string Money(double AValue) { return FormatFixed2(AValue); }
// The currency word follows the number with no space, as in "100.00ГРН".
std::string Hryvnias(double AValue) { return FormatFixed2(AValue) + "ГРН"; }

// The comparison ignores ASCII case, so "return" also marks a return here.
bool IsReturn(const TParamList& AParams) { return UpperAscii(AParams.Value("action_type")) == "RETURN"; }

void WriteHeader(TReceiptText& AOut, const THead& AHead) {
  if (TestMode()) AOut.Centred("ТЕСТОВИЙ ЧЕК");
  // The organisation name, the point name and the address are each wrapped and centred on their
  // own lines.
  for (const std::string* Line : {&AHead.OrgName, &AHead.Name, &AHead.Address})
    AOut.Lines(WrapCentered(*Line, AOut.Width()));
  if (!AHead.IPN.empty()) AOut.Padded("ПН " + AHead.IPN);
  if (!AHead.TIN.empty()) AOut.Padded("ІД " + AHead.TIN);
}

void WriteProduct(TReceiptText& AOut, const TItem& AProduct) {
  // A quantity line is printed only when the amount is not exactly 1. The unit is added only when
  // its trimmed value is not empty, but it is printed untrimmed.
  if (const double Amount = AProduct.Amount("amount"); Amount != 1) {
    const std::string Unit = AProduct.Trimmed("unit_name");
    AOut.Padded(FormatFixed3(Amount) + (Unit.empty() ? "" : " " + AProduct.Text("unit_name")) + " x " +
                Money(AProduct.Amount("price")));
  }
  if (const std::string Code = AProduct.Text("uktzed"); !Code.empty()) AOut.Line("УКТ ЗЕД " + Code);
  if (const std::string Code = AProduct.Text("bar_code"); !Code.empty()) AOut.Line("ШК " + Code);
  for (int K = 0; K <= kLastExciseStamp; ++K) {
    // The field name puts the stamp index after "][" inside the product's field name. Stamps are
    // printed from index 0 up to the first empty one.
    const std::string Stamp = AProduct.Text("excise_barcode][" + std::to_string(K));
    if (Stamp.empty()) break;
    AOut.Line(Stamp);
  }
  // The right column holds the cost followed by the trimmed excise letter and the trimmed tax
  // letter.
  AOut.Pair(AProduct.Text("name"), Money(AProduct.Amount("cost")) + AProduct.Trimmed("excise_letter") + AProduct.Trimmed("letters"));
  // A positive value is printed as a markup (НАЦІНКА) and a negative one as a discount (ЗНИЖКА).
  // Zero prints nothing.
  if (const double Discount = AProduct.Amount("sum_discount"); Discount != 0)
    AOut.Pair(Discount > 0 ? "НАЦІНКА" : "ЗНИЖКА", Money(Discount));
}

// The card terminal's slip data of the payment APayment.
void WriteTerminal(TReceiptText& AOut, const TItem& APayment, bool AReturn) {
  const auto Field = [&](const char* AName) { return APayment.Text(std::string("pay_terminal][") + AName); };
  AOut.Ruler();
  AOut.Pair("Екв.", Field("name"));
  AOut.Pair("Термінал:", Field("terminal_id"));
  if (const double Commission = TextToFloat(Field("comission")); Commission != 0)
    AOut.Pair("Сума комісії екв.", Money(Commission));
  AOut.Pair(AReturn ? "ПОВЕРНЕННЯ" : "ПРОДАЖ", "");
  AOut.Pair("ЕПЗ", Field("epz"));
  // The card type and the payment system are checked separately, so a slip can show two
  // payment-system lines.
  for (const char* System : {"card_type", "payment_system"})
    if (const std::string Name = Field(System); !Name.empty()) AOut.Pair("Платіжна система", Name);
  AOut.Pair("Код авт.:", Field("auth_code"));
  AOut.Pair("RRN:", Field("rrn"));
}

void WriteTaxes(TReceiptText& AOut, const TSaleTaxes& ATaxes) {
  AOut.Ruler();
  AOut.Centred("ПОДАТКИ");
  for (const auto& [Key, Tax] : ATaxes.Groups()) {
    const std::string Letter = UpperText(Trim(Tax.LetterTax));
    const std::string Sum = Money(RoundMoney(Tax.SumTax));
    // The letters "-Н" and "Н" print their fixed label with no rate. Every other group prints its
    // name and its rate.
    if (Letter == "-Н" || Letter == "Н")
      AOut.Pair(TaxLabel(Letter, ""), Sum);
    else
      AOut.Pair(Tax.NameTax + " " + Money(Tax.PrcTax) + "%", Sum);
    // The excise line appears only when the rounded excise sum is positive.
    if (RoundMoney(Tax.SumExc) > 0) AOut.Pair(Tax.NameExc + " " + Money(Tax.PrcExc) + "%", Money(RoundMoney(Tax.SumExc)));
  }
}

void WriteSale(TReceiptText& AOut, const TParamList& AParams) {
  const bool Return = IsReturn(AParams);
  if (Return) AOut.Centred("ПОВЕРНЕННЯ");
  TSaleTaxes Taxes;
  // Each product is added to the tax groups before it is printed. Both steps use the same index I.
  for (int I = 0; I <= kLastProduct; ++I) {
    const TItem Item = Product(AParams, I);
    if (Item.Trimmed("name").empty()) break;
    Taxes.AddProduct(AParams, I);
    WriteProduct(AOut, Item);
  }
  // The payments go into a separate buffer because the terminal slip must be written first, yet it
  // is known only once every payment has been read.
  TReceiptText Payments(AOut.Width());
  Payments.Ruler();
  Payments.Centred("ОПЛАТА");
  double Change = 0;
  bool AnyCash = false;
  std::optional<int> Terminal;
  for (int I = 0; I <= kLastPayment; ++I) {
    const TItem Item = Payment(AParams, I);
    if (Item.Trimmed("name").empty()) break;
    // A payment with code "0" is cash. Only cash payments report the change, and only the last
    // cash payment with sum_remains decides it.
    const bool Cash = Item.Text("code") == "0";
    AnyCash = AnyCash || Cash;
    if (Cash && !Item.Text("sum_remains").empty()) {
      Change = Item.Amount("sum_remains");
      // The amount tendered is printed. For example, a sum of 95 with remains of 5 prints
      // 100.00ГРН, and РЕШТА later shows 5.00ГРН.
      Payments.Pair(Item.Text("name"), Hryvnias(Item.Amount("sum") + Change));
    } else {
      Payments.Pair(Item.Text("name"), Hryvnias(Item.Amount("sum")));
    }
    if (!Cash) {
      const std::string Method = Item.Trimmed("payment_method");
      Payments.Pair("Засоби оплати", Method.empty() ? "електронний платіжний засіб" : Method);
    }
    // Only the last payment that has a terminal id gets a slip.
    if (!Item.Trimmed("pay_terminal][terminal_id").empty()) Terminal = I;
  }
  if (Terminal) WriteTerminal(AOut, Payment(AParams, *Terminal), Return);
  AOut.Lines(Payments.Text());
  const double Total = TextToFloat(AParams.Value("total_sum"));
  const double Rounding = TextToFloat(AParams.Value("round_sum"));
  AOut.Centred("ПІДСУМОК ЧЕКА");
  // СУМА is the total before rounding. For a total of 100.00 and a round_sum of -0.03, it prints
  // 100.03, then a discount line of -0.03, then ДО СПЛАТИ 100.00.
  AOut.Pair("СУМА", Hryvnias(Total - Rounding));
  WriteTaxes(AOut, Taxes);
  if (Rounding != 0) {
    AOut.Ruler();
    AOut.Pair(std::string("Заокруглення (") + (Rounding < 0 ? "знижка" : "надбавка") + ")", Money(Rounding));
    AOut.Pair("ДО СПЛАТИ", Hryvnias(Total));
  }
  // A receipt with any cash payment shows the change even when it is zero.
  if (Change > 0 || AnyCash) AOut.Pair("РЕШТА", Hryvnias(Change));
}

void WriteCashWithdrawal(TReceiptText& AOut, const TParamList& AParams) {
  const auto Terminal = [&](const char* AName) { return PrintableValue(AParams.Value(std::string("terminal[") + AName + "]")); };
  AOut.Pair("Екв.", Terminal("name"));
  AOut.Pair("Термінал:", Terminal("terminal_id"));
  AOut.Pair("Операція з видачі готівкових коштів держателю електронного платіжного засобу",
            Money(TextToFloat(AParams.Value("sum"))));
  // The commission is always printed as zero here.
  AOut.Pair("Комісійна винагорода", Money(0));
  AOut.Pair("ЕПЗ", Terminal("epz"));
  AOut.Pair("Платіжна система", Terminal("card_type"));
  AOut.Pair("Код авт.:", Terminal("auth_code"));
  AOut.Pair("RRN:", Terminal("rrn"));
}

bool IsShiftAction(const TReservCheck& ACheck, const TParamList& AParams, std::string_view AAction) {
  return ACheck.TypeOperation == toSession && AParams.Value("action_type") == AAction;
}

// Rulers come before and after every body. A shift document prints a banner for OPEN_SHIFT and the
// Z report body for Z_REPORT. Any other action, or any other operation type, adds nothing between
// the rulers.
void WriteBody(TReceiptText& AOut, const TReservCheck& ACheck, const TParamList& AParams) {
  AOut.Ruler();
  switch (ACheck.TypeOperation) {
    case toSale: WriteSale(AOut, AParams); break;
    case toServiceInOut:
      AOut.Pair(AParams.Value("action_type") == "SERVICE_INPUT" ? "Службове внесення" : "Службова видача",
                Money(TextToFloat(AParams.Value("sum"))));
      break;
    case toCashWithdrawal: WriteCashWithdrawal(AOut, AParams); break;
    case toXReport:
    case toZReportPer: WriteReportBody(AOut, ACheck.TypeOperation, AParams); break;
    case toSession:
      if (IsShiftAction(ACheck, AParams, "OPEN_SHIFT")) AOut.Centred("ЗМІНУ ВІДКРИТО");
      if (IsShiftAction(ACheck, AParams, "Z_REPORT")) WriteReportBody(AOut, toSession, AParams);
      break;
    default: break;
  }
  AOut.Ruler();
}

std::string DocumentKind(const TReservCheck& ACheck, const TParamList& AParams) {
  // This comparison is exact and case-sensitive, unlike IsReturn.
  const bool Return = AParams.Value("action_type") == "RETURN";
  switch (ACheck.TypeOperation) {
    case toSale: return Return ? "Видатковий чек" : "Фіскальний чек";
    case toCashWithdrawal: return "Чек видачі коштів";
    case toSession:
      // Only a Z report counts as fiscal among shift documents. Every other shift action falls
      // through to the service label.
      if (IsShiftAction(ACheck, AParams, "Z_REPORT")) return "Фіскальний чек";
      [[fallthrough]];
    default: return "Службовий чек";
  }
}

void WriteBottom(TReceiptText& AOut, const TReservCheck& ACheck, const TParamList& AParams, const THead& AHead) {
  const TTypeOperation Type = ACheck.TypeOperation;
  // X and periodic reports have no check number line.
  if (Type == toServiceInOut || Type == toSale || Type == toSession || Type == toCashWithdrawal)
    AOut.Pair("ЧЕК № ", PrintableValue(ACheck.OffID));
  AOut.Pair(FormatDateTime("dd.mm.yyyy", ACheck.UseDate), FormatDateTime("hh-nn-ss", ACheck.UseDate));
  // A check with no recorded mode is shown as offline.
  if (Type != toXReport) AOut.Right(ACheck.IsOffline.value_or(true) ? "офлайн" : "онлайн");
  const std::string Checksum = PrintableValue(AParams.Value("checksum"));
  if (Type == toSale && !Checksum.empty()) AOut.Padded(Checksum);
  AOut.Pair("ФН ПРРО ", PrintableValue(ACheck.NumFp));
  const std::string Service = PrintableValue(TParam::GetAppName(ACheck.NumFp));
  // In test mode, the test lines take the place of the document kind. A return adds a ВИДАТКОВИЙ
  // ЧЕК line before them.
  if (TestMode()) {
    if (AParams.Value("action_type") == "RETURN") AOut.Pair("ВИДАТКОВИЙ ЧЕК", Service);
    AOut.Pair("ТЕСТОВИЙ ЧЕК", Service);
    AOut.Centred("ТЕСТОВИЙ ЧЕК");
  } else {
    AOut.Pair(DocumentKind(ACheck, AParams), Service);
  }
  if (const std::string Footer = PrintableValue(AParams.Value("footer")); Type == toSale && !Trim(Footer).empty()) {
    AOut.Ruler();
    // The footer is split at the two characters backslash and n, not at a real line break.
    AOut.Lines(CenterBlock(Footer, "\\n", AOut.Width()));
  }
  if (!AHead.Advertising.empty()) {
    AOut.Ruler();
    // The advertising text is split at CR LF.
    AOut.Lines(CenterBlock(AHead.Advertising, kLineEnd, AOut.Width()));
    AOut.Ruler();
  }
}

int ClampedWidth(const TParamList& AParams, const char* AName, int ADefault, int ALeast, int AMost) {
  const std::string Text(Trim(AParams.Value(AName)));
  // An empty value falls back to the default. Clamping happens in long long before the cast, so
  // "200" becomes 80.
  const long long Value = Text.empty() ? ADefault : TextToInt(Text);
  return static_cast<int>(std::clamp<long long>(Value, ALeast, AMost));
}

}  // namespace

int GetPrintWidth(const TParamList& AParams, bool AForPdf) {
  if (!AForPdf) return ClampedWidth(AParams, "print_width", 32, 20, 80);
  // A character of the PDF's font takes 1.6 mm of the roll.
  return ClampedWidth(AParams, "pdf_width", 48, 40, 80) * 10 / 16;
}

std::string CreateTextPrint(const TReservCheck& ACheck, const TParamList& AParams, int AWidth) {
  std::string Result;
  try {
    // Nothing is rendered when the register has no organisation data. That case is logged as an
    // error and the result stays empty.
    if (const std::optional<THead> Head = LoadOrgHead(ACheck.NumFp)) {
      TReceiptText Receipt(static_cast<size_t>(AWidth));
      WriteHeader(Receipt, *Head);
      WriteBody(Receipt, ACheck, AParams);
      WriteBottom(Receipt, ACheck, AParams, *Head);
      Result = Base64Text(Receipt.Text());
    } else {
      Log(ACheck.NumFp, "CreateTextPrint: Відсутні дані по організації", tmError);
    }
  } catch (const std::exception& E) {
    // A rendering failure is logged only as a warning, and any partial result is dropped.
    Log(ACheck.NumFp, std::string("CreateTextPrint: ") + E.what(), tmWarning);
    Result.clear();
  }
  // The length is logged in every case, including 0 when rendering failed.
  Log(ACheck.NumFp, "CreateTextPrint (" + std::to_string(Result.size()) + ")", tmDebug);
  return Result;
}

}  // namespace rivonex::render
