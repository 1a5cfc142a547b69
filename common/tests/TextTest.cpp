#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"
#include "common/Utf8.h"

using namespace common;

namespace {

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
  EXPECT_EQ(Offsets, (std::vector<size_t>{0, 4, 8, 9}));
}

TEST(UpperText, UpperCasesLatinAndCyrillicLetters) {
  struct TCase {
    const char* Text;
    const char* Upper;
  };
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

TEST(ToValidUtf8, ReplacesEveryByteOfAnInvalidSequence) {
  EXPECT_EQ(ToValidUtf8("ok Ї"), "ok Ї");
  EXPECT_EQ(ToValidUtf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ToValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                        // overlong "/"
  EXPECT_EQ(ToValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(ToValidUtf8("\xD0"), "\xEF\xBF\xBD");                                        // cut short
}
