/*
 * Tests TParamList, an ordered list of name and value lines that allows duplicate names. A lookup
 * ignores the case of ASCII letters only and is answered by the first matching line. Set and
 * RemoveFirst act on that first line, Add always appends, and Text and FromText convert to and
 * from the stored "name=value" lines joined by CR LF. The case helpers are tested beside it, since
 * lookups depend on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/ParamList.h"

using namespace common;

namespace {

using TLines = std::vector<std::pair<std::string, std::string>>;

// Copies the lines as pairs, so tests can compare order and duplicates exactly.
TLines LinesOf(const TParamList& AList) {
  TLines Lines;
  for (const TParamLine& Line : AList.Lines()) Lines.emplace_back(Line.Name, Line.Value);
  return Lines;
}

}  // namespace

TEST(ParamList, LooksNamesUpInAnyLetterCaseAndTheFirstLineWins) {
  const TParamList List{{"Sum", "1"}, {"SUM", "2"}, {"other", "x"}, {"sum", "3"}};
  // Later lines of the same name, in any case, are never reached by a lookup.
  for (const char* Name : {"sum", "SUM", "Sum", "sUm"}) EXPECT_EQ(List.Value(Name), "1") << Name;
  EXPECT_EQ(List.Value("OTHER"), "x");
  EXPECT_EQ(List.Value("absent"), "");
  EXPECT_EQ(List.Value(""), "");
  // Names must match in full: a prefix or a trailing space gives the empty answer of an absent
  // name.
  EXPECT_EQ(List.Value("su"), "");
  EXPECT_EQ(List.Value("sum "), "");
  EXPECT_EQ(List.Size(), 4u);
}

TEST(ParamList, LongNamesMatchInAnyLetterCase) {
  const TParamList List{{"products[12][Sum_Discount]", "1"}, {"Ціна товару за одиницю[@Z]", "2"}};
  for (const char* Name : {"products[12][sum_discount]", "PRODUCTS[12][SUM_DISCOUNT]", "pRODUCTS[12][sUM_dISCOUNT]"})
    EXPECT_EQ(List.Value(Name), "1") << Name;
  EXPECT_EQ(List.Value("Ціна товару за одиницю[@z]"), "2");
  // '@' and '`' differ by the same bit as upper- and lower-case letters, yet they must not match.
  EXPECT_EQ(List.Value("Ціна товару за одиницю[`z]"), "");
  EXPECT_EQ(List.Value("ціна товару за одиницю[@Z]"), "");
  EXPECT_EQ(List.Value("products[12][sum_discount"), "");
}

TEST(ParamList, OnlyAsciiLettersMatchWithoutRegardToCase) {
  const TParamList List{{"Ціна", "1"}};
  EXPECT_EQ(List.Value("Ціна"), "1");
  EXPECT_EQ(List.Value("ЦІНА"), "");
  EXPECT_EQ(List.Value("ціна"), "");
}

TEST(ParamList, SetReplacesTheFirstLineOnlyOrAppends) {
  TParamList List{{"a", "1"}, {"A", "2"}, {"b", "3"}};
  List.Set("A", "9");
  EXPECT_EQ(LinesOf(List), (TLines{{"a", "9"}, {"A", "2"}, {"b", "3"}}));
  List.Set("c", "");
  // Set with an empty value still appends a line, which the next Set then replaces.
  List.Set("C", "4");
  EXPECT_EQ(LinesOf(List), (TLines{{"a", "9"}, {"A", "2"}, {"b", "3"}, {"c", "4"}}));
  EXPECT_EQ(List.Value("c"), "4");
}

TEST(ParamList, AddAppendsWithoutReplacing) {
  TParamList List;
  EXPECT_TRUE(List.Empty());
  List.Add("a", "1");
  List.Add("A", "2");
  List.Add("a", "");
  EXPECT_FALSE(List.Empty());
  EXPECT_EQ(LinesOf(List), (TLines{{"a", "1"}, {"A", "2"}, {"a", ""}}));
  EXPECT_EQ(List.Value("a"), "1");
}

TEST(ParamList, AnEmptyFirstValueStillWins) {
  TParamList List;
  List.Add("a", "");
  List.Add("a", "2");
  // Value cannot tell an empty first value from an absent name; both give "".
  EXPECT_EQ(List.Value("a"), "");
}

TEST(ParamList, ACopyLooksUpItsOwnLines) {
  TParamList Original{{"a", "1"}};
  TParamList Copy = Original;
  Copy.Set("a", "2");
  Copy.Add("b", "3");
  EXPECT_EQ(Original.Value("a"), "1");
  EXPECT_EQ(Original.Value("b"), "");
  EXPECT_EQ(Copy.Value("a"), "2");
  EXPECT_EQ(Copy.Value("b"), "3");
}

TEST(ParamList, ALongListStillFindsTheFirstLineOfEachName) {
  TParamList List;
  List.Add("Key", "first");
  // 1 + 20000 + 2 lines in all; the late duplicates must not win after many additions.
  for (int I = 0; I < 20000; ++I) List.Add("name" + std::to_string(I), std::to_string(I));
  List.Add("KEY", "late");
  List.Add("NAME7", "late");
  EXPECT_EQ(List.Value("key"), "first");
  EXPECT_EQ(List.Value("Name7"), "7");
  EXPECT_EQ(List.Value("name19999"), "19999");
  List.Set("kEy", "changed");
  EXPECT_EQ(List.Lines().front().Value, "changed");
  EXPECT_EQ(List.Lines().back().Value, "late");
  EXPECT_EQ(List.Size(), 20003u);
}

TEST(ParamList, TextJoinsLinesWithCrLfAndNoTrailingBreak) {
  EXPECT_EQ(TParamList{}.Text(), "");
  EXPECT_EQ((TParamList{{"a", "1"}}).Text(), "a=1");
  EXPECT_EQ((TParamList{{"a", "1"}, {"b", ""}, {"url", "x?k=v"}}).Text(), "a=1\r\nb=\r\nurl=x?k=v");
}

TEST(ParamList, FromTextReadsTheStoredForm) {
  struct TCase {
    const char* Text;
    TLines Lines;
  };
  for (const TCase& C : {
           TCase{"", {}},
           TCase{"a=1", {{"a", "1"}}},
           TCase{"a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
           TCase{"a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
           TCase{"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
           TCase{"\r\n\na=1\r\n\r\n\nb=2\n\n", {{"a", "1"}, {"b", "2"}}},
           TCase{"flag\r\na=", {{"flag", ""}, {"a", ""}}},
           TCase{"url=x?k=v&m=n", {{"url", "x?k=v&m=n"}}},
           TCase{"=v", {{"", "v"}}},
           TCase{"a=1\r", {{"a", "1"}}},
           TCase{"a=1\r\r\nb", {{"a", "1\r"}, {"b", ""}}},
           TCase{"a = 1 ", {{"a ", " 1 "}}},
           TCase{"ціна=1\nЦіна=2", {{"ціна", "1"}, {"Ціна", "2"}}},
       }) {
    EXPECT_EQ(LinesOf(TParamList::FromText(C.Text)), C.Lines) << C.Text;
  }
}

TEST(ParamList, FromTextKeepsTheFirstLineRule) {
  const TParamList List = TParamList::FromText("Sum=1\nSUM=2");
  EXPECT_EQ(List.Value("sum"), "1");
  EXPECT_EQ(List.Size(), 2u);
}

TEST(ParamList, TextRoundTrips) {
  // Values containing "=" and quotes, and a repeated name, must come back unchanged.
  const TParamList List{{"a", "1"}, {"A", ""}, {"url", "x?k=v=w"}, {"назва", "Хліб \"білий\""}, {"a", "2"}};
  const TParamList Back = TParamList::FromText(List.Text());
  EXPECT_EQ(LinesOf(Back), LinesOf(List));
  EXPECT_EQ(Back.Text(), List.Text());
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  struct TCase {
    std::string Text;
    std::string Lower;
    std::string Upper;
  };
  for (const TCase& C : {
           TCase{"", "", ""},
           TCase{"AbZz09", "abzz09", "ABZZ09"},
           TCase{"@[`{", "@[`{", "@[`{"},  // the neighbours of the letter ranges
           TCase{"Їжак Ab", "Їжак ab", "Їжак AB"},
           TCase{"straße", "straße", "STRAßE"},
           TCase{"\xC1\xDA\xE1\xFA\x80\xFF", "\xC1\xDA\xE1\xFA\x80\xFF", "\xC1\xDA\xE1\xFA\x80\xFF"},
       }) {
    EXPECT_EQ(LowerAscii(C.Text), C.Lower) << C.Text;
    EXPECT_EQ(UpperAscii(C.Text), C.Upper) << C.Text;
  }
}

TEST(AsciiCase, SameTextAsciiComparesAsciiLettersWithoutCase) {
  struct TCase {
    const char* A;
    const char* B;
    bool Same;
  };
  for (const TCase& C : {
           TCase{"", "", true},
           TCase{"Sum", "sUM", true},
           TCase{"sum", "sum ", false},
           TCase{"sum", "su", false},
           TCase{"@", "`", false},
           TCase{"[", "{", false},
           TCase{"Ї", "ї", false},
           TCase{"ціна", "ціна", true},
           TCase{"\xC1", "\xE1", false},
       }) {
    EXPECT_EQ(SameTextAscii(C.A, C.B), C.Same) << C.A << " / " << C.B;
    // Both orders are checked, so the comparison must be symmetric.
    EXPECT_EQ(SameTextAscii(C.B, C.A), C.Same) << C.B << " / " << C.A;
  }
}

TEST(TParamList, RemovingTheFirstLineOfANameLetsItsNextLineAnswer) {
  TParamList List{{"a", "1"}, {"b", "2"}, {"A", "3"}};
  EXPECT_TRUE(List.Contains("B"));
  // Only the first line of that name goes, so the later "A" now answers. Removing an absent name
  // changes nothing.
  List.RemoveFirst("a");
  EXPECT_EQ(List.Value("a"), "3");
  EXPECT_EQ(List.Text(), "b=2\r\nA=3");
  List.RemoveFirst("zz");
  List.RemoveFirst("b");
  EXPECT_FALSE(List.Contains("b"));
  EXPECT_EQ(List.Text(), "A=3");
}
