// The text receipts of every kind of document, written out line by line: each line is framed by
// "|" so that its spaces show. Header and advertising are those of the register's organisation
// data in RenderFixture.h.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Text.h"
#include "connector/render/TextPrint.h"
#include "connector/render/tests/RenderWorld.h"

using namespace rivonex::render;
using namespace common;

namespace {

// The receipt's lines each framed by "|", joined by LF; a text that does not end its last line
// shows the rest after "~".
std::string Framed(const std::string& ABase64) {
  // Decodes first, then cuts at every CR LF. For example, the text "ab\r\nc" gives "|ab|~c", and
  // an empty text gives an empty string.
  const std::string Text = Base64Decode(ABase64);
  std::string Result;
  size_t At = 0;
  for (size_t End; (End = Text.find("\r\n", At)) != std::string::npos; At = End + 2)
    Result += (Result.empty() ? "|" : "\n|") + Text.substr(At, End - At) + "|";
  // Only a text whose last line lacks CR LF gets here, so the "~" shows what a receipt left
  // unterminated.
  if (At < Text.size()) Result += "~" + Text.substr(At);
  return Result;
}

// The header comes from kTaxObjects for register 4000000001: org_name, name and address are
// centred, then ipn follows ПН and tin follows ІД. ТОВ "Ромашка" has 13 characters, leaving 19 of
// 32, so 10 spaces go before it and 9 after.
const std::string kHead32 = R"(|          ТОВ "Ромашка"         |
|           Магазин №1           |
|    м. Київ, вул. Хрещатик, 1   |
|ПН 123456789012                 |
|ІД 12345678                     |)";
// Each advertising entry is centred between two rules; they close each 32-column receipt of the
// register that has them.
const std::string kAdvertising32 = R"(|--------------------------------|
|       Дякуємо за покупку!      |
|           Заходьте ще          |
|--------------------------------|)";

// The body must be framed as Framed frames it, joined by LF with no LF at either end.
std::string Receipt32(const std::string& ABody) { return kHead32 + "\n" + ABody + "\n" + kAdvertising32; }

// The products add up to the total: 30.00 + 50.00 - 5.00 discount + 100 = 175.00. The payments add
// up to the same, 100.00 cash plus 75.00 card. The footer uses the literal backslash-n separator
// that CenterBlock splits on.
TParamList Sale() {
  return {{"action_type", "Z_SALE"},
          {"total_sum", "175.00"},
          {"round_sum", "0"},
          {"checksum", "ABC123"},
          {"footer", "Дякуємо!\\n  ###\\n #####"},
          {"products[0][name]", "Хліб"},
          {"products[0][amount]", "1"},
          {"products[0][price]", "30.00"},
          {"products[0][cost]", "30.00"},
          {"products[0][letters]", "А"},
          {"products[0][tax_prc]", "20"},
          {"products[1][name]", "Молоко"},
          {"products[1][amount]", "2"},
          {"products[1][unit_name]", "шт"},
          {"products[1][price]", "25.00"},
          {"products[1][cost]", "50.00"},
          {"products[1][letters]", "А"},
          {"products[1][tax_prc]", "20"},
          {"products[1][sum_discount]", "-5.00"},
          {"products[1][bar_code]", "4820000000001"},
          {"products[2][name]", "Цигарки"},
          {"products[2][amount]", "1"},
          {"products[2][price]", "100"},
          {"products[2][cost]", "100"},
          {"products[2][letters]", "Б"},
          {"products[2][tax_prc]", "20"},
          {"products[2][excise_letter]", "Е"},
          {"products[2][excise_prc]", "5"},
          {"products[2][uktzed]", "2402"},
          {"products[2][excise_barcode][0]", "AAAA1234567"},
          {"payments[0][code]", "0"},
          {"payments[0][name]", "Готівка"},
          {"payments[0][sum]", "100.00"},
          {"payments[0][sum_remains]", "20.00"},
          {"payments[1][code]", "1"},
          {"payments[1][name]", "Картка"},
          {"payments[1][sum]", "75.00"},
          {"payments[1][pay_terminal][name]", "ПриватБанк"},
          {"payments[1][pay_terminal][terminal_id]", "T001"},
          {"payments[1][pay_terminal][comission]", "0"},
          {"payments[1][pay_terminal][epz]", "4149****1234"},
          {"payments[1][pay_terminal][card_type]", "VISA"},
          {"payments[1][pay_terminal][auth_code]", "123456"},
          {"payments[1][pay_terminal][rrn]", "000111222333"}};
}

// In the Б group, 100 of turnover holds 4.76 excise (100 × 5 / 105) and 15.87 VAT on the remaining
// 95.24 (95.24 × 20 / 120). The А group's 12.50 is 75 × 20 / 120.
const std::string kReportData =
    R"({"real":{"sum":175,"orders_count":3,"round_sum_up":0,"round_sum_down":0,"pay_form":[{"pay_form_code":0,)"
    R"("pay_form_name":"Готівка","sum":100},{"pay_form_code":1,"pay_form_name":"Картка","sum":75,)"
    R"("pay_form_payment_method":"Google Pay"}],"tax":[{"letter":"А","prc":"20.00","turnover":75,"excise_sum":0,)"
    R"("sum":12.5,"excise_letter":null},{"letter":"Б","prc":"20.00","turnover":100,"excise_sum":4.76,)"
    R"("excise_turnover":100,"excise_prc":"5.00","excise_letter":"Е","sum":15.87}],"markup":0,"discount":5},)"
    R"("ret":{"sum":0,"orders_count":0},"service_input":500,"service_output":0,"cash_withdrawal":0,"cash_in_box":580,)"
    R"("cash_in_box_start":0,"last_fiscal_check":{"local_number":"7","order_num":"1000000007"},"count_off_check":0,)"
    R"("is_offline":false,"start_offline_time":null,"shift_state":true,"OPEN_SESSION_TIME":"14.12.2026 08:00:00"})";

// Products with quantities, codes, an excise stamp and a discount; cash with change and a card
// paid at a terminal; two tax groups, one with excise; a footer with a drawing.
TEST(TextPrint, SaleAt32) {
  // The world must outlive the call, because it supplies the organisation data, the clock and the
  // log that CreateTextPrint uses.
  TRenderWorld World;
  // The cash line shows 120.00, which is sum 100.00 plus sum_remains 20.00, and the 20.00
  // reappears as РЕШТА. A quantity other than 1 gets its own line above the name. Bar code, УКТ
  // ЗЕД and excise stamp lines stay unpadded, and the excise letter precedes the tax letter in ЕБ.
  // 1001 is the check's OffID and ABC123 the checksum.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toSale), Sale(), 32)), Receipt32(R"(|--------------------------------|
|Хліб                      30.00А|
|2.000 шт x 25.00                |
|ШК 4820000000001|
|Молоко                    50.00А|
|ЗНИЖКА                     -5.00|
|УКТ ЗЕД 2402|
|AAAA1234567|
|Цигарки                 100.00ЕБ|
|--------------------------------|
|Екв.                  ПриватБанк|
|Термінал:                   T001|
|ПРОДАЖ                          |
|ЕПЗ                 4149****1234|
|Платіжна система            VISA|
|Код авт.:                 123456|
|RRN:                000111222333|
|--------------------------------|
|             ОПЛАТА             |
|Готівка                120.00ГРН|
|Картка                  75.00ГРН|
|Засоби оплати|
|     електронний платіжний засіб|
|          ПІДСУМОК ЧЕКА         |
|СУМА                   175.00ГРН|
|--------------------------------|
|             ПОДАТКИ            |
|ПДВ А 20.00%               12.50|
|ПДВ Б 20.00%               15.87|
|Акцизний податок Е 5.00%    4.76|
|РЕШТА                   20.00ГРН|
|--------------------------------|
|ЧЕК №                       1001|
|14.12.2026              09-05-07|
|                          онлайн|
|ABC123                          |
|ФН ПРРО               4000000001|
|Фіскальний чек         <Belvakt>|
|--------------------------------|
|            Дякуємо!            |
|               ###              |
|              #####             |)"));
  // The log line is prefixed with the register taken from the check's NumFp.
  EXPECT_NE(World.LogText().find("DEBUG_4000000001:CreateTextPrint (2624)"), std::string::npos);
}

// A return at 48 characters: a fractional quantity with its unit, a card only (no change line)
// and a rounding down.
TEST(TextPrint, ReturnAt48) {
  TRenderWorld World;
  // The check is a sale, but action_type RETURN makes the receipt a return: ПОВЕРНЕННЯ heads the
  // products and Видатковий чек closes it.
  const TParamList Return{{"action_type", "RETURN"},
                          {"total_sum", "10.00"},
                          {"round_sum", "-0.03"},
                          {"products[0][name]", "Вода мінеральна газована Моршинська 1,5 л"},
                          {"products[0][amount]", "0.5"},
                          {"products[0][unit_name]", "кг"},
                          {"products[0][price]", "120"},
                          {"products[0][cost]", "10.03"},
                          {"payments[0][code]", "1"},
                          {"payments[0][name]", "Картка"},
                          {"payments[0][sum]", "10.00"},
                          {"payments[0][payment_method]", "Apple Pay"}};
  // At 48, the 41-character name, two spaces and 10.03 fit on one line. The printed cost is the
  // given 10.03, not amount times price. СУМА is that cost, and ДО СПЛАТИ subtracts the 0.03
  // rounding to reach total_sum. Without a tax letter the group is БЕЗ ПДВ at 0.00%, a card alone
  // prints no РЕШТА, and payment_method fills the Засоби оплати line.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toSale), Return, 48)), R"(|                  ТОВ "Ромашка"                 |
|                   Магазин №1                   |
|            м. Київ, вул. Хрещатик, 1           |
|ПН 123456789012                                 |
|ІД 12345678                                     |
|------------------------------------------------|
|                   ПОВЕРНЕННЯ                   |
|0.500 кг x 120.00                               |
|Вода мінеральна газована Моршинська 1,5 л  10.03|
|------------------------------------------------|
|                     ОПЛАТА                     |
|Картка                                  10.00ГРН|
|Засоби оплати                          Apple Pay|
|                  ПІДСУМОК ЧЕКА                 |
|СУМА                                    10.03ГРН|
|------------------------------------------------|
|                     ПОДАТКИ                    |
|БЕЗ ПДВ 0.00%                               0.00|
|------------------------------------------------|
|Заокруглення (знижка)                      -0.03|
|ДО СПЛАТИ                               10.00ГРН|
|------------------------------------------------|
|ЧЕК №                                       1001|
|14.12.2026                              09-05-07|
|                                          онлайн|
|ФН ПРРО                               4000000001|
|Видатковий чек                         <Belvakt>|
|------------------------------------------------|
|               Дякуємо за покупку!              |
|                   Заходьте ще                  |
|------------------------------------------------|)");
}

TEST(TextPrint, ServiceCheckWithdrawalAndShiftOpening) {
  TRenderWorld World;
  const TParamList Input{{"action_type", "SERVICE_INPUT"}, {"sum", "500"}};
  // An unset IsOffline is printed as офлайн in the mode line.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toServiceInOut, std::nullopt), Input, 32)), Receipt32(R"(|--------------------------------|
|Службове внесення         500.00|
|--------------------------------|
|ЧЕК №                       1001|
|14.12.2026              09-05-07|
|                          офлайн|
|ФН ПРРО               4000000001|
|Службовий чек          <Belvakt>|)"));
  const TParamList Withdrawal{{"action_type", "CASH_WITHDRAWAL"}, {"sum", "300"},
                              {"terminal[name]", "Ощадбанк"},      {"terminal[terminal_id]", "T9"},
                              {"terminal[epz]", "5168****0001"},    {"terminal[card_type]", "MASTERCARD"},
                              {"terminal[auth_code]", "A1"},        {"terminal[rrn]", "R1"}};
  // The operation label is longer than 32 - 6 columns, so it is cut into 26-character pieces and
  // the amount joins the last one. The commission line prints 0.00 even though no commission is
  // sent.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toCashWithdrawal), Withdrawal, 32)), Receipt32(R"(|--------------------------------|
|Екв.                    Ощадбанк|
|Термінал:                     T9|
|Операція з видачі готівков|
|их коштів держателю електр|
|онного платіжного засобу  300.00|
|Комісійна винагорода        0.00|
|ЕПЗ                 5168****0001|
|Платіжна система      MASTERCARD|
|Код авт.:                     A1|
|RRN:                          R1|
|--------------------------------|
|ЧЕК №                       1001|
|14.12.2026              09-05-07|
|                          онлайн|
|ФН ПРРО               4000000001|
|Чек видачі коштів      <Belvakt>|)"));
  // At the width of a PDF of the default 48 mm.
  const TParamList Opening{{"action_type", "OPEN_SHIFT"}};
  // GetPrintWidth with no parameters and ForPdf gives 30, so the whole receipt, header and
  // advertising included, is laid out at 30 columns.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toSession), Opening, GetPrintWidth({}, true))), R"(|         ТОВ "Ромашка"        |
|          Магазин №1          |
|   м. Київ, вул. Хрещатик, 1  |
|ПН 123456789012               |
|ІД 12345678                   |
|------------------------------|
|        ЗМІНУ ВІДКРИТО        |
|------------------------------|
|ЧЕК №                     1001|
|14.12.2026            09-05-07|
|                        онлайн|
|ФН ПРРО             4000000001|
|Службовий чек        <Belvakt>|
|------------------------------|
|      Дякуємо за покупку!     |
|          Заходьте ще         |
|------------------------------|)");
}

TEST(TextPrint, XReport) {
  TRenderWorld World;
  // The report data travels Base64-encoded in the xreport parameter.
  const TParamList Params{{"xreport", Base64Text(kReportData)}};
  // An empty line follows each Загальна сума, and the card's payment method sits on a line of its
  // own after a dash. The Б turnover is shown net of excise (100 - 4.76 = 95.24), while Е shows
  // the excise turnover. Labels wider than 26 columns wrap as in AlignPair. The footer carries no
  // check number and no mode line; the mode appears in the body under Режим.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toXReport), Params, 32)), Receipt32(R"(|--------------------------------|
|             X ЗВІТ             |
|--------------------------------|
|           РЕАЛІЗАЦІЯ           |
|Кількість чеків                3|
|Округ. в більшу сторону        0|
|Округ. в меншу сторону         0|
|--------------------------------|
|Готівка                   100.00|
|Картка                     75.00|
|-Google Pay                     |
|--------------------------------|
|              ОБІГ              |
|ОБІГ А                     75.00|
|ОБІГ Б                     95.24|
|ОБІГ Е                    100.00|
|        ПОДАТКИ ПО ЧЕКАМ        |
|ПДВ А 20.00%               12.50|
|ПДВ Б 20.00%               15.87|
|        ПОДАТКИ ПО ОБІГУ        |
|ПДВ А 20.00%               12.50|
|ПДВ Б 20.00%               15.87|
|        АКЦИЗНИЙ ПОДАТОК        |
|Е 5.00%                     4.76|
|Знижка                      5.00|
|Націнка                     0.00|
|--------------------------------|
|Загальна сума             175.00|
||
|           ПОВЕРНЕННЯ           |
|Кількість чеків                0|
|--------------------------------|
|Загальна сума               0.00|
||
|Службове внесення:        500.00|
|Службове вилучення:         0.00|
|Видача коштів:              0.00|
|Гроші в касі:             580.00|
|Гроші в касі на початок зм|
|іни:                        0.00|
|Лок. номер останнього чека:    7|
|Останній фіск. чек:   1000000007|
|--------------------------------|
|К-ть невигружених чеків        0|
|Режим                     онлайн|
|Зміна                   відкрита|
|             14.12.2026 08:00:00|
|--------------------------------|
|14.12.2026              09-05-07|
|ФН ПРРО               4000000001|
|Службовий чек          <Belvakt>|)"));
}

TEST(TextPrint, ZAndPeriodicReports) {
  TRenderWorld World;
  // Fields missing from the report data are left out, so this Z report prints only its number in
  // the title and the sum.
  const TParamList Z{{"action_type", "Z_REPORT"}, {"xreport", Base64Text(R"({"real":{"sum":10},"number":12})")}};
  EXPECT_EQ(Framed(CreateTextPrint(Check(toSession), Z, 32)), Receipt32(R"(|--------------------------------|
|           Z ЗВІТ №12           |
|--------------------------------|
|           РЕАЛІЗАЦІЯ           |
|--------------------------------|
|Загальна сума              10.00|
||
|--------------------------------|
|ЧЕК №                       1001|
|14.12.2026              09-05-07|
|                          онлайн|
|ФН ПРРО               4000000001|
|Фіскальний чек         <Belvakt>|)"));
  const TParamList Period{{"from", "01.12.2026"}, {"to", "01.12.2026"}, {"xreport", Base64Text(R"({"service_input":1.5})")}};
  // The period's bounds come from the from and to parameters. IsOffline true gives офлайн, and no
  // check number line is printed.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toZReportPer, true), Period, 32)), Receipt32(R"(|--------------------------------|
|        ПЕРІОДИЧНИЙ ЗВІТ        |
|          З 01.12.2026          |
|          ПО 01.12.2026         |
|--------------------------------|
|Службове внесення:          1.50|
|--------------------------------|
|14.12.2026              09-05-07|
|                          офлайн|
|ФН ПРРО               4000000001|
|Службовий чек          <Belvakt>|)"));
}

TEST(TextPrint, ReportDataThatIsNoJsonAndAKindWithoutBodyPrintOnlyTheirFrame) {
  TRenderWorld World;
  // A value that is not Base64 yields one centred placeholder line in place of the report body, as
  // does JSON that is no object.
  const TParamList Broken{{"xreport", "not base64 !!"}};
  EXPECT_EQ(Framed(CreateTextPrint(Check(toXReport), Broken, 32)), Receipt32(R"(|--------------------------------|
|   # не вдалося отримати дані   |
|--------------------------------|
|14.12.2026              09-05-07|
|ФН ПРРО               4000000001|
|Службовий чек          <Belvakt>|)"));
  const TParamList NotAnObject{{"xreport", Base64Text("[1,2]")}};
  EXPECT_EQ(Framed(CreateTextPrint(Check(toXReport), NotAnObject, 32)), Receipt32(R"(|--------------------------------|
|   # не вдалося отримати дані   |
|--------------------------------|
|14.12.2026              09-05-07|
|ФН ПРРО               4000000001|
|Службовий чек          <Belvakt>|)"));
  // toSend with no parameters prints only the rules, the date, the mode and the register.
  EXPECT_EQ(Framed(CreateTextPrint(Check(toSend), {}, 32)), Receipt32(R"(|--------------------------------|
|--------------------------------|
|14.12.2026              09-05-07|
|                          онлайн|
|ФН ПРРО               4000000001|
|Службовий чек          <Belvakt>|)"));
}

TEST(TextPrint, TestModeMarksTheReceiptAndAReturnsKind) {
  // The flag is passed to the store. Test mode adds ТЕСТОВИЙ ЧЕК above the header and twice more
  // in the footer, and prints the return kind in capitals.
  TRenderWorld World(true);
  const TParamList Return{{"action_type", "RETURN"},    {"total_sum", "1.00"},       {"products[0][name]", "A"},
                          {"products[0][amount]", "1"}, {"products[0][cost]", "1"},  {"payments[0][code]", "0"},
                          {"payments[0][name]", "Готівка"}, {"payments[0][sum]", "1"}};
  EXPECT_EQ(Framed(CreateTextPrint(Check(toSale), Return, 32)), R"(|          ТЕСТОВИЙ ЧЕК          |
|          ТОВ "Ромашка"         |
|           Магазин №1           |
|    м. Київ, вул. Хрещатик, 1   |
|ПН 123456789012                 |
|ІД 12345678                     |
|--------------------------------|
|           ПОВЕРНЕННЯ           |
|A                           1.00|
|--------------------------------|
|             ОПЛАТА             |
|Готівка                  1.00ГРН|
|          ПІДСУМОК ЧЕКА         |
|СУМА                     1.00ГРН|
|--------------------------------|
|             ПОДАТКИ            |
|БЕЗ ПДВ 0.00%               0.00|
|РЕШТА                    0.00ГРН|
|--------------------------------|
|ЧЕК №                       1001|
|14.12.2026              09-05-07|
|                          онлайн|
|ФН ПРРО               4000000001|
|ВИДАТКОВИЙ ЧЕК         <Belvakt>|
|ТЕСТОВИЙ ЧЕК           <Belvakt>|
|          ТЕСТОВИЙ ЧЕК          |
|--------------------------------|
|       Дякуємо за покупку!      |
|           Заходьте ще          |
|--------------------------------|)");
}

TEST(TextPrint, WidthsComeFromTheRequestWithinTheirBounds) {
  struct TCase {
    const char* Name;
    const char* Value;
    bool ForPdf;
    int Expected;
  };
  // print_width defaults to 32 when empty, is held between 20 and 80, and may carry surrounding
  // spaces. pdf_width gives 30 when empty or 48, 50 for 80, and 25 for the other values shown, the
  // negative one included.
  for (const TCase& C : {TCase{"print_width", "", false, 32}, TCase{"print_width", "10", false, 20},
                         TCase{"print_width", "100", false, 80}, TCase{"print_width", " 48 ", false, 48},
                         TCase{"pdf_width", "", true, 30}, TCase{"pdf_width", "48", true, 30},
                         TCase{"pdf_width", "80", true, 50}, TCase{"pdf_width", "41", true, 25},
                         TCase{"pdf_width", "10", true, 25}, TCase{"pdf_width", "-5", true, 25}})
    EXPECT_EQ(GetPrintWidth({{C.Name, C.Value}}, C.ForPdf), C.Expected) << C.Name << "=" << C.Value;
  // A value that is not a whole number in range throws EConvertError instead of falling back to
  // the default.
  for (const char* Bad : {"abc", "3.5", "99999999999999999999"})
    EXPECT_THROW(GetPrintWidth({{"print_width", Bad}}, false), EConvertError) << Bad;
}

TEST(TextPrint, WithoutOrganisationDataOrWithAnAmountThatIsNoNumberTheReceiptIsEmptyAndTheCauseLogged) {
  TRenderWorld World;
  TReservCheck Unknown = Check(toSale);
  // The 4000000009 entry inside kTaxObjects is not enough: with this register's own TAX_OBJECTS
  // setting unreadable, the receipt comes out empty.
  Unknown.NumFp = "4000000009";
  rivonex::store::TDBConnect::SaveSetting("4000000009", "TAX_OBJECTS", "not json");
  // A failure yields an empty string, never part of a receipt.
  EXPECT_EQ(CreateTextPrint(Unknown, Sale(), 32), "");
  TParamList Broken = Sale();
  // The letter O in 5O.00 makes the cost no number, and the warning quotes that value.
  Broken.Set("products[1][cost]", "5O.00");
  EXPECT_EQ(CreateTextPrint(Check(toSale), Broken, 32), "");
  const std::string Log = World.LogText();
  // Each log line carries the level and the register of the check it was written for.
  EXPECT_NE(Log.find("ERROR_4000000009:CreateTextPrint: Відсутні дані по організації"), std::string::npos) << Log;
  EXPECT_NE(Log.find("DEBUG_4000000009:CreateTextPrint (0)"), std::string::npos) << Log;
  EXPECT_NE(Log.find("WARNING_4000000001:CreateTextPrint: '5O.00'"), std::string::npos) << Log;
}

// Whatever the till sends, every line of the receipt is exactly as wide as the receipt.
TEST(TextPrint, HostileValuesNeverTearOrWidenALine) {
  TRenderWorld World;
  TParamList Params = Sale();
  // One name holds thousands of characters, a CR LF, a control byte and an invalid byte. A unit
  // name holds an LF, and the footer has a 500-character piece and a tab.
  Params.Set("products[0][name]", std::string(3000, 'N') + "\r\nзлам\x01\xff");
  Params.Set("products[1][unit_name]", "ш\nт");
  Params.Set("footer", std::string(500, '#') + "\\n\t#");
  // Together with the three products of Sale, this makes 5000 products.
  for (int I = 3; I < 5000; ++I) {
    const std::string Prefix = "products[" + std::to_string(I) + "]";
    Params.Add(Prefix + "[name]", "Товар " + std::to_string(I));
    Params.Add(Prefix + "[amount]", "1");
    Params.Add(Prefix + "[cost]", "1.00");
  }
  const std::string Text = Base64Decode(CreateTextPrint(Check(toSale), Params, 32));
  ASSERT_FALSE(Text.empty());
  size_t Lines = 0, At = 0;
  // The loop steps from one CR LF to the next, so At ends just after the last one.
  for (size_t End; (End = Text.find("\r\n", At)) != std::string::npos; At = End + 2, ++Lines) {
    const std::string Line = Text.substr(At, End - At);
    // The check is at most 32 characters rather than exactly 32, since lines such as the sale's
    // bar code line are left unpadded.
    EXPECT_LE(Utf8Length(Line), 32u) << Line;
    EXPECT_EQ(Line.find_first_of("\r\n\x01"), std::string::npos) << Line;
  }
  EXPECT_EQ(At, Text.size()) << "the text ends with a whole line";
  // The name's CR LF and control byte turn into spaces and its invalid byte into a question mark,
  // so the text after them is still printed.
  EXPECT_NE(Text.find("злам ?"), std::string::npos);
  EXPECT_NE(Text.find("Товар 500"), std::string::npos);
  // Product indexes 0 to 500 are printed and 501 is not.
  EXPECT_EQ(Text.find("Товар 501"), std::string::npos) << "a check holds at most 501 products";
}

}  // namespace
