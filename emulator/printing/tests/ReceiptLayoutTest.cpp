/*
 * Table tests of LayoutReceipt written as expected text lines, with "[QR]" standing for a QR
 * place. They cover how CR LF ends lines, how the footer block is cut out and printed again before
 * the receipt total, and where QR places go. Each case carries a name stating the rule it checks,
 * so a failing expectation reports that rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/printing/ReceiptLayout.h"

namespace {

using quedrin::LayoutReceipt;
using quedrin::pkLine;
using quedrin::pkQrCode;
using quedrin::TPrintItem;

// The layout written as text: one entry a line, "[QR]" for the QR code.
std::vector<std::string> Shown(const std::vector<TPrintItem>& AItems) {
  std::vector<std::string> Lines;
  // QR items carry no text, so the marker shows them.
  for (const TPrintItem& Item : AItems) Lines.push_back(Item.Kind == pkQrCode ? "[QR]" : Item.Text);
  return Lines;
}

struct TCase {
  const char* Name;
  std::string Text;
  int PrintWidth;
  std::vector<std::string> Expected;
};

void ExpectLayouts(const std::vector<TCase>& ACases, bool AWithQrCode) {
  // Every case in one call runs with the same AWithQrCode.
  for (const TCase& Case : ACases)
    EXPECT_EQ(Shown(LayoutReceipt(Case.Text, AWithQrCode, Case.PrintWidth)), Case.Expected) << Case.Name;
}

// With a print width of 10, the search for closing stars starts right after this line's stars, so
// the block's first line is never taken as its closing line.
const std::string kStars = "**********";  // as wide as a receipt of 10 characters

TEST(ReceiptLayout, LinesAreTheTextUpToEachLineEnd) {
  ExpectLayouts({
                    {"every line ended", "Перший\r\nДругий\r\n", 25, {"Перший", "Другий"}},
                    {"the text after the last line end is lost", "Перший\r\nДругий\r\nТретій", 25, {"Перший", "Другий"}},
                    {"no line end at all", "Лише один рядок", 25, {}},
                    {"empty text", "", 25, {}},
                    {"empty lines print", "А\r\n\r\n\r\nБ\r\n", 25, {"А", "", "", "Б"}},
                    {"a bare LF or CR does not end a line", "А\nБ\rВ\r\nГ\r\n", 25, {"А\nБ\rВ", "Г"}},
                    {"blanks are kept", "  А  Б  \r\n", 25, {"  А  Б  "}},
                },
                false);
}

TEST(ReceiptLayout, TheFooterBlockMovesBeforeTheReceiptTotalOrIsDropped) {
  // Three lines, each ended by CR LF: stars, a thanks line, stars.
  const std::string Block = kStars + "\r\nДякуємо!\r\n" + kStars + "\r\n";
  // The total phrase is looked for from the start of each line within 9 characters (print width 10
  // − 1). After "Товар1" plus CR LF it starts at character 8, within reach, so the block goes
  // before "Товар1". After "Товар 1" it starts at character 9, out of reach, so the block goes
  // before the total line itself. In "*****\r\n*****", 10 characters end inside the second stars,
  // so the closing search finds the later line of 10 stars.
  ExpectLayouts(
      {
          {"moved before the total line",
           "Шапка\r\n" + Block + "Товар 1\r\nПІДСУМОК ЧЕКУ\r\nСума 10\r\n",
           10,
           {"Шапка", "Товар 1", kStars, "Дякуємо!", kStars, "ПІДСУМОК ЧЕКУ", "Сума 10"}},
          {"the phrase in any letter case",
           "Шапка\r\n" + Block + "Товар 1\r\nпІдСуМоК чЕкУ: 10\r\n",
           10,
           {"Шапка", "Товар 1", kStars, "Дякуємо!", kStars, "пІдСуМоК чЕкУ: 10"}},
          {"dropped without the phrase", "Шапка\r\n" + Block + "Товар 1\r\nСума 10\r\n", 10, {"Шапка", "Товар 1", "Сума 10"}},
          {"moved up to a total line that stood before it",
           "ПІДСУМОК ЧЕКУ\r\n" + Block + "Кінець\r\n",
           10,
           {kStars, "Дякуємо!", kStars, "ПІДСУМОК ЧЕКУ", "Кінець"}},
          {"printed once for two total lines",
           Block + "ПІДСУМОК ЧЕКУ\r\nПІДСУМОК ЧЕКУ\r\n",
           10,
           {kStars, "Дякуємо!", kStars, "ПІДСУМОК ЧЕКУ", "ПІДСУМОК ЧЕКУ"}},
          // The phrase counts from the line before it when it starts below the print width (at the
          // 10th character after 7 characters and a line end, the 9th after 6).
          {"the phrase at the print width",
           Block + "Товар 1\r\nПІДСУМОК ЧЕКУ\r\n",
           10,
           {"Товар 1", kStars, "Дякуємо!", kStars, "ПІДСУМОК ЧЕКУ"}},
          {"the phrase below the print width pulls the block ahead of a short line",
           Block + "Товар1\r\nПІДСУМОК ЧЕКУ\r\n",
           10,
           {kStars, "Дякуємо!", kStars, "Товар1", "ПІДСУМОК ЧЕКУ"}},
          {"the phrase deep inside a line does not count",
           Block + "Разом за чеком: ПІДСУМОК ЧЕКУ\r\n",
           10,
           {"Разом за чеком: ПІДСУМОК ЧЕКУ"}},
          {"the block starts at the start of the line with the first stars",
           "Шапка чека\r\nРядок *****\r\nДякуємо!\r\n" + kStars + "\r\nПІДСУМОК ЧЕКУ\r\n",
           10,
           {"Шапка чека", "Рядок *****", "Дякуємо!", kStars, "ПІДСУМОК ЧЕКУ"}},
          {"without closing stars the block runs to the end, its last line included",
           "ПІДСУМОК ЧЕКУ\r\nКінець\r\n" + kStars + "\r\nДякуємо!\r\nДо зустрічі",
           10,
           {kStars, "Дякуємо!", "До зустрічі", "ПІДСУМОК ЧЕКУ", "Кінець"}},
          {"the closing stars are searched from the print width on",
           "*****\r\n*****\r\nБ\r\n" + kStars + "\r\nПІДСУМОК ЧЕКУ\r\n",
           10,
           {"*****", "*****", "Б", kStars, "ПІДСУМОК ЧЕКУ"}},
          // "ЖЖЖЖЖ*****" is 10 characters but 15 bytes: the search starts after its stars.
          {"the print width counts characters, not bytes",
           "ЖЖЖЖЖ*****\r\nДякуємо!\r\n" + kStars + "\r\nПІДСУМОК ЧЕКУ\r\n",
           10,
           {"ЖЖЖЖЖ*****", "Дякуємо!", kStars, "ПІДСУМОК ЧЕКУ"}},
          {"a text that is all block prints one empty line", Block, 10, {""}},
          {"a text left without line ends prints one empty line", Block + "Хвіст", 10, {""}},
      },
      false);
}

// After each line, the next 7 characters are searched for the phrase. After 6 blanks it starts at
// character 6 and counts; after 7 blanks it does not. This search uses the original text, so
// lower-case letters do not match.
TEST(ReceiptLayout, TheQrCodeGoesAboveEachFiscalNumberLine) {
  ExpectLayouts(
      {
          {"above the line", "Чек\r\nФН ПРРО 4000123456\r\nКінець\r\n", 25, {"Чек", "[QR]", "ФН ПРРО 4000123456", "Кінець"}},
          {"the phrase at the 7th character", "Чек\r\n      ФН ПРРО 1\r\n", 25, {"Чек", "[QR]", "      ФН ПРРО 1"}},
          {"the phrase at the 8th character", "Чек\r\n       ФН ПРРО 1\r\n", 25, {"Чек", "       ФН ПРРО 1"}},
          {"above every such line",
           "Чек 1\r\nФН ПРРО 1\r\nЧек 2 повернення\r\nФН ПРРО 2\r\n",
           25,
           {"Чек 1", "[QR]", "ФН ПРРО 1", "Чек 2 повернення", "[QR]", "ФН ПРРО 2"}},
          {"the phrase in other letters does not count", "Чек\r\nфн прро 1\r\n", 25, {"Чек", "фн прро 1"}},
          {"the place is looked for after each printed line, so never above the first",
           "ФН ПРРО 1\r\nКінець\r\n",
           25,
           {"ФН ПРРО 1", "Кінець"}},
          {"looked for after every line, so a short line before the phrase gets one too",
           "Чек\r\n\r\nФН ПРРО 1\r\n",
           25,
           {"Чек", "[QR]", "", "[QR]", "ФН ПРРО 1"}},
          {"a last line without line end keeps its code but is not printed", "Чек\r\nФН ПРРО 1", 25, {"Чек", "[QR]"}},
          {"with the footer block",
           "Чек № 12345\r\n" + kStars + "\r\nДякуємо!\r\n" + kStars + "\r\nПІДСУМОК ЧЕКУ\r\nФН ПРРО 7\r\n",
           10,
           {"Чек № 12345", kStars, "Дякуємо!", kStars, "ПІДСУМОК ЧЕКУ", "[QR]", "ФН ПРРО 7"}},
      },
      true);
}

TEST(ReceiptLayout, NoQrCodeWithoutQrData) {
  // Without QR data the layout holds no QR place, even before a fiscal number line.
  EXPECT_EQ(Shown(LayoutReceipt("Чек\r\nФН ПРРО 4000123456\r\n", false, 25)),
            (std::vector<std::string>{"Чек", "ФН ПРРО 4000123456"}));
}

}  // namespace
