/*
 * Checks the text helpers behind the PDF receipt: PrintableText replaces what cannot be printed,
 * SplitAtModeLine divides a receipt before its right-aligned offline line, Cp1251Text encodes text
 * into one byte a character, and TextLines breaks text at any line end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/render/PdfText.h"

using namespace rivonex::render;
using ::testing::ElementsAreArray;

namespace {

struct TPrintableCase {
  const char* Name;
  std::string Text;
  std::string Printable;
};

TEST(PdfText, PrintableTextReplacesWhatCannotBePrinted) {
  const TPrintableCase kCases[] = {
      {"valid text and line ends stay", "Ціна 12.50 ₴ ґ\r\nа\nб\r", "Ціна 12.50 ₴ ґ\r\nа\nб\r"},
      {"TAB becomes a space", "a\tb", "a b"},
      {"C0 controls and DEL", std::string("a\x01z\x1B\x7F\0b", 7), "a?z???b"},
      {"C1 control NEL", "x\xC2\x85y", "x?y"},
      {"no-break space stays", "x\xC2\xA0y", "x\xC2\xA0y"},
      {"byte that opens nothing", "a\xFF" "b", "a?b"},
      {"lone continuation byte", "a\x80" "b", "a?b"},
      {"overlong form", "\xC0\xAF", "??"},
      {"sequence cut short inside the text", "\xE2\x82" "x", "?x"},
      {"sequence cut short at the end", "ab\xD0", "ab?"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"four-byte character stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"empty", "", ""},
  };
  for (const TPrintableCase& Case : kCases) EXPECT_EQ(PrintableText(Case.Text), Case.Printable) << Case.Name;
}

struct TSplitCase {
  const char* Name;
  std::string Text;
  std::string Upper;
  std::string Lower;
};

TEST(PdfText, SplitAtModeLineCutsBeforeTheRightAlignedOfflineLine) {
  // The first line's width, in characters, is the rule. "0123456789" is 10 wide and "    офлайн"
  // is 4 + 6 characters, so the cut falls before it. "   офлайн" is 9 wide, so nothing is split
  // and Upper stays empty. Inside a line, the cut takes back only as many spaces as make the lower
  // part 10 characters wide. When the first line is narrower than the word, or has no CR LF, the
  // cut falls right before the word.
  const TSplitCase kCases[] = {
      {"offline receipt", "0123456789\r\nabc\r\n    офлайн\r\nz\r\n", "0123456789\r\nabc\r\n", "    офлайн\r\nz\r\n"},
      {"width counted in characters", "ФІСКАЛЬНИЙ Ч\r\nx\r\n      офлайн\r\n", "ФІСКАЛЬНИЙ Ч\r\nx\r\n",
       "      офлайн\r\n"},
      {"online receipt", "0123456789\r\nabc\r\n    онлайн\r\nz\r\n", "", "0123456789\r\nabc\r\n    онлайн\r\nz\r\n"},
      {"not aligned to the first line's width", "0123456789\r\n   офлайн\r\n", "", "0123456789\r\n   офлайн\r\n"},
      {"first occurrence, even inside a line", "0123456789\r\nab      офлайн\r\n", "0123456789\r\nab  ",
       "    офлайн\r\n"},
      {"first line narrower than the word", "abc\r\nофлайн\r\n", "abc\r\n", "офлайн\r\n"},
      {"no CR LF: the bare word", "xx офлайн", "xx ", "офлайн"},
      {"empty", "", "", ""},
  };
  for (const TSplitCase& Case : kCases) {
    const TReceiptParts Parts = SplitAtModeLine(Case.Text);
    EXPECT_EQ(Parts.Upper, Case.Upper) << Case.Name;
    EXPECT_EQ(Parts.Lower, Case.Lower) << Case.Name;
  }
}

TEST(PdfText, Cp1251TextKeepsEveryLetterAndSignOfAReceiptOneByteACharacter) {
  // Letters and signs outside the code page become one "?" each, so a four-byte emoji gives a
  // single "?", as does an invalid byte.
  const struct {
    std::string Text;
    std::string Bytes;
  } kCases[] = {
      {"ТОВ Ґудзик", "\xD2\xCE\xC2 \xA5\xF3\xE4\xE7\xE8\xEA"},
      {"Їжак і єнот, ґава, Є, І, ё, Ё", "\xAF\xE6\xE0\xEA \xB3 \xBA\xED\xEE\xF2, \xB4\xE0\xE2\xE0, \xAA, \xB2, \xB8, \xA8"},
      {"№ 5 — 10 € «так»", "\xB9 5 \x97 10 \x88 \xAB\xF2\xE0\xEA\xBB"},
      {"абвгдеєжзиіїйклмнопрстуфхцчшщьюя", "\xE0\xE1\xE2\xE3\xE4\xE5\xBA\xE6\xE7\xE8\xB3\xBF\xE9\xEA\xEB\xEC\xED\xEE"
                                          "\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFC\xFE\xFF"},
      {"😀 ẞ \xff", "? ? ?"},
  };
  for (const auto& Case : kCases) EXPECT_EQ(Cp1251Text(Case.Text), Case.Bytes) << Case.Text;
}

struct TLinesCase {
  const char* Name;
  std::string Text;
  std::vector<std::string> Lines;
};

TEST(PdfText, TextLinesEndAtEveryKindOfLineEnd) {
  // CR LF, LF and a lone CR each end a line. A line end at the very end adds no empty line, so
  // "\r\n" is one empty line and "" is none.
  const TLinesCase kCases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"empty line kept", "a\r\n\r\nb", {"a", "", "b"}},
      {"LF and lone CR", "a\nb\rc", {"a", "b", "c"}},
      {"lone CR before CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"only a line end", "\r\n", {""}},
      {"empty", "", {}},
  };
  for (const TLinesCase& Case : kCases) EXPECT_THAT(TextLines(Case.Text), ElementsAreArray(Case.Lines)) << Case.Name;
}

}  // namespace
