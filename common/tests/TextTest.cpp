/*
 * Checks the text helpers case by case: TTextParts in its skipping, keeping and default modes, and
 * that its parts point into the source text. It also checks UpperText on Latin and Cyrillic
 * letters, and the UTF-8 helpers that count, copy by character position and repair invalid bytes.
 * Each row streams its text into the failure message, so a failing case names itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"
#include "common/Utf8.h"

using namespace common;

namespace {

// Copies each part into a std::string, so the result compares with plain vectors and no longer
// depends on the views.
std::vector<std::string> PartsOf(std::string_view AText, char ASeparator, TEmptyParts AEmpty) {
  std::vector<std::string> Parts;
  for (std::string_view Part : TTextParts(AText, ASeparator, AEmpty)) Parts.emplace_back(Part);
  return Parts;
}

}  // namespace

TEST(TextParts, SplitsAtTheSeparator) {
  using TParts = std::vector<std::string>;
  struct TCase {
    const char* Text;
    TParts Skipping;  // empty parts skipped
    TParts Keeping;   // empty parts kept
  };
  for (const TCase& C : {
           // In keeping mode each separator ends a part, but the text after the last separator
           // forms a part only when it is not empty: "a;;;b;;" gives a, "", "", b, "" and ";"
           // gives one empty part.
           TCase{"", {}, {}},
           TCase{"abc", {"abc"}, {"abc"}},
           TCase{"a;b;c", {"a", "b", "c"}, {"a", "b", "c"}},
           TCase{";", {}, {""}},
           TCase{";;", {}, {"", ""}},
           TCase{";a;b;", {"a", "b"}, {"", "a", "b"}},
           TCase{"a;;b", {"a", "b"}, {"a", "", "b"}},
           TCase{"a;;;b;;", {"a", "b"}, {"a", "", "", "b", ""}},
           TCase{"a b;c", {"a b", "c"}, {"a b", "c"}},
       }) {
    EXPECT_EQ(PartsOf(C.Text, ';', TEmptyParts::epSkip), C.Skipping) << C.Text;
    EXPECT_EQ(PartsOf(C.Text, ';', TEmptyParts::epKeep), C.Keeping) << C.Text;
  }
}

TEST(TextParts, SkipsEmptyPartsByDefault) {
  std::vector<std::string> Parts;
  // The default drops the leading, doubled and trailing "&" that a query string may carry.
  for (std::string_view Part : TTextParts("&a=1&&b=2&", '&')) Parts.emplace_back(Part);
  EXPECT_EQ(Parts, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST(TextParts, PartsAreViewsIntoTheText) {
  const std::string Text = "one\ntwo\n\nthree";
  std::vector<size_t> Offsets;
  for (std::string_view Part : TTextParts(Text, '\n', TEmptyParts::epKeep)) {
    Offsets.push_back(size_t(Part.data() - Text.data()));
    EXPECT_LE(Offsets.back() + Part.size(), Text.size());
  }
  // "one\n" ends at 3, so "two" starts at 4, the empty part sits at 8 between the two breaks, and
  // "three" starts at 9.
  EXPECT_EQ(Offsets, (std::vector<size_t>{0, 4, 8, 9}));
}

TEST(UpperText, UpperCasesLatinAndCyrillicLetters) {
  struct TCase {
    const char* Text;
    const char* Upper;
  };
  // Only lower-case letters change; upper-case letters, other accented letters and the lone lead
  // byte after "a" stay as they are.
  for (const TCase& C : {TCase{"", ""}, TCase{"abc XYZ 09-_", "ABC XYZ 09-_"}, TCase{"н", "Н"}, TCase{"-н", "-Н"},
                         TCase{"абвгдеєжзиіїйклмнопрстуфхцчшщьюяґ", "АБВГДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯҐ"},
                         TCase{"ёъыэ", "ЁЪЫЭ"}, TCase{"АБВ Ґ", "АБВ Ґ"}, TCase{"é ß €", "é ß €"}, TCase{"a\xD0", "A\xD0"}})
    EXPECT_EQ(UpperText(C.Text), C.Upper) << C.Text;
}

TEST(Utf8Length, CountsCharactersNotBytes) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("Коментар"), 8u);
  EXPECT_EQ(Utf8Length("a€😀"), 3u);
}

TEST(Utf8Copy, TakesCharactersCountingFromOne) {
  struct TCase {
    std::string Text;
    size_t First, Count;
    std::string Expected;
  };
  for (const TCase& C : {
           // "1" is character 21 counting from one; a First of 0 or past the end gives nothing,
           // and a Count that runs past the end is cut.
           TCase{"NORVEL NT250 S/N:   12345678 v1", 21, 8, "12345678"},
           TCase{"Термінал №7", 10, 2, "№7"},
           TCase{"Термінал №7", 10, 50, "№7"},  // the text ends first
           TCase{"abc", 4, 2, ""},
           TCase{"abc", 0, 2, ""},
           TCase{"a€😀b", 2, 2, "€😀"},
       })
    EXPECT_EQ(Utf8Copy(C.Text, C.First, C.Count), C.Expected) << C.Text;
}

TEST(ToValidUtf8, ReplacesEveryByteOfAnInvalidSequence) {
  EXPECT_EQ(ToValidUtf8("ok Ї"), "ok Ї");
  EXPECT_EQ(ToValidUtf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  // Each byte of a bad sequence becomes its own three-byte replacement, so two bad bytes give two
  // replacements and a surrogate's three give three.
  EXPECT_EQ(ToValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                        // overlong "/"
  EXPECT_EQ(ToValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(ToValidUtf8("\xD0"), "\xEF\xBF\xBD");                                        // cut short
}
