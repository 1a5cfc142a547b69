// The line primitives of a receipt, at the widths receipts use.

#include <gtest/gtest.h>

#include "common/Text.h"
#include "connector/render/TextLines.h"

using namespace rivonex::render;

namespace {

std::string Spaces(size_t ACount) { return std::string(ACount, ' '); }

// Centring puts the odd space on the left: ПОДАТКИ has 7 characters, leaving 25 of 32, which split
// into 13 before and 12 after. Text longer than the width is cut into width-sized pieces joined by
// CR LF, and only the last piece is padded, with the fill character when one is given.
TEST(PadText, CentresWithTheOddSpaceOnTheLeftAndCutsWhatIsTooLong) {
  EXPECT_EQ(PadText("ОПЛАТА", 32, true), Spaces(13) + "ОПЛАТА" + Spaces(13));
  EXPECT_EQ(PadText("ПОДАТКИ", 32, true), Spaces(13) + "ПОДАТКИ" + Spaces(12));
  EXPECT_EQ(PadText("ПН 123", 10, false), "ПН 123    ");
  EXPECT_EQ(PadText("абвгдеєжзи", 4, true, '*'), "абвг\r\nдеєж\r\nзи**");
  EXPECT_EQ(PadText("абвгде", 3, false), "абв\r\nгде");
}

TEST(AlignPair, PutsTheAmountAtTheRightEdgeAndWrapsLongLabels) {
  struct TCase {
    const char* Name;
    std::string Left, Right;
    size_t Width;
    std::string Expected;
  };
  const std::string Name40 = "Молоко пастеризоване 2,5% жирності 900 г";  // 40 characters
  ASSERT_EQ(common::Utf8Length(Name40), 40u);
  // A label that does not fit beside the right text gets width - 6 columns: at 32, the
  // 40-character name breaks after 26, and its remaining 14 characters, 12 spaces and the
  // 6-character amount make 32. A literal backslash-n before column width - 6 pads up to that
  // column (30 c's plus 4 spaces reach 34 of 40). Beyond that column it stays as text.
  const TCase Cases[] = {
      {"fits", "Хліб", "123.45", 32, "Хліб" + Spaces(22) + "123.45"},
      {"exactly the width", std::string(26, 'a'), "123.45", 32, std::string(26, 'a') + "123.45"},
      {"long label wraps at width - 6", Name40, "51.50А", 32,
       "Молоко пастеризоване 2,5% \r\nжирності 900 г" + Spaces(12) + "51.50А"},
      {"one character too long", std::string(29, 'b'), "1.00", 32, std::string(26, 'b') + "\r\nbbb" + Spaces(25) + "1.00"},
      {"right text alone wraps behind six spaces", "", std::string(40, 'x'), 32,
       Spaces(6) + std::string(26, 'x') + "\r\n" + Spaces(18) + std::string(14, 'x')},
      {"backslash-n within the first width - 6 columns", "Ціна\\nшт", "5.00", 32,
       "Ціна" + Spaces(22) + "шт" + Spaces(0) + "5.00"},
      {"backslash-n at column 31 of 40", std::string(30, 'c') + "\\nd", "", 40, std::string(30, 'c') + Spaces(4) + "d" + Spaces(5)},
      {"backslash-n beyond width - 6 stays", std::string(28, 'c') + "\\n", "", 32, std::string(28, 'c') + "\\n" + Spaces(2)},
      {"empty right", "ПРОДАЖ", "", 32, "ПРОДАЖ" + Spaces(26)},
  };
  for (const TCase& C : Cases) EXPECT_EQ(AlignPair(C.Left, C.Right, C.Width), C.Expected) << C.Name;
}

TEST(WrapCentered, BreaksAfterTheLastSpaceThatFitsOrAtTheWidth) {
  EXPECT_EQ(WrapCentered("ТОВ Ромашка", 32), Spaces(11) + "ТОВ Ромашка" + Spaces(10) + "\r\n");
  // With no space to break at, the text is cut at the width: абвгдежз at 5 gives абвгд, then ежз
  // centred with one space on each side. Every line ends with CR LF.
  EXPECT_EQ(WrapCentered("аа бб вв", 6), "аа бб \r\n" + Spaces(2) + "вв" + Spaces(2) + "\r\n");
  EXPECT_EQ(WrapCentered("абвгдежз", 5), "абвгд\r\n" + Spaces(1) + "ежз" + Spaces(1) + "\r\n");
  EXPECT_EQ(WrapCentered("", 32), "");
}

// Each piece is trimmed and centred on its own. The drawing's lines keep their offsets from their
// common left margin and are padded to the widest, 5. That block is then centred as one, with 3
// spaces on each side in 11.
TEST(CenterBlock, CentresTrimmedPiecesAndKeepsTheShapeOfADrawing) {
  EXPECT_EQ(CenterBlock(" Дякуємо \r\nЗаходьте ще", "\r\n", 12),
            Spaces(3) + "Дякуємо" + Spaces(2) + "\r\n" + Spaces(1) + "Заходьте ще" + "\r\n");
  // A word, then a drawing whose lines start at different columns.
  EXPECT_EQ(CenterBlock("Привіт\\n  ###\\n #####\\n   #", "\\n", 11),
            Spaces(3) + "Привіт" + Spaces(2) + "\r\n" +  // the word
                Spaces(3) + " ### " + Spaces(3) + "\r\n" + Spaces(3) + "#####" + Spaces(3) + "\r\n" + Spaces(3) +
                "  #  " + Spaces(3) + "\r\n");
}

// A leading minus marks the exempt letter and an empty letter gives the plain label. Any other
// letter is followed by the second argument as given.
TEST(TaxLabel, NamesTheExemptAndNoVatLetters) {
  EXPECT_EQ(TaxLabel("-Н", " 20%"), "Звільнені від опод. Н");
  EXPECT_EQ(TaxLabel("Н", " 20%"), "БЕЗ ПДВ Н");
  EXPECT_EQ(TaxLabel("", " 20%"), "Без ПДВ");
  EXPECT_EQ(TaxLabel("А", " 20%"), "А 20%");
}

// CR, LF and tab each become one space, so CR LF gives two. Valid characters of two, three and
// four bytes pass unchanged.
TEST(PrintableValue, NoValueCanTearALine) {
  EXPECT_EQ(PrintableValue("Хліб\r\nбілий\t"), "Хліб  білий ");
  // The expected literal is split so that two question marks followed by ( are not read as a
  // trigraph.
  EXPECT_EQ(PrintableValue("a\xff\xc3(b\xe2\x82"), "a?" "?(b?") << "a cut-off character is one";
  EXPECT_EQ(PrintableValue("\xed\xa0\x80"), "???") << "an encoded surrogate is no character";
  EXPECT_EQ(PrintableValue("ґ€😀"), "ґ€😀");
}

}  // namespace
