/*
 * Tests how request bodies and query strings become a TParamList of name=value lines joined by CR
 * LF. JSON objects are flattened into bracketed paths, line breaks are stored as a backslash and
 * n, and names already filled are refused. The file also pins the form SingleLineText stores and
 * how MultiLineText reads it back, including rows written without doubled backslashes. Finally it
 * checks TParamList's lookup, which ignores case and lets the first line of a name win.
 */
#include <gtest/gtest.h>

#include "common/JsonParams.h"
#include "common/Messages.h"

using namespace common;

namespace {
std::string Lines(const TParamList& AList) { return AList.Text(); }
// %FF is not valid UTF-8, so it becomes the three bytes of U+FFFD, and the decoded CR LF in x is
// stored as backslash-n.
TEST(RequestText, QueryAndFormFieldsAreDecodedAndKeptValidUtf8) {
  TParamList List;
  AddQueryParams("n%FF=%D0%87&x=1%0D%0A2", List);
  EXPECT_EQ(List.Text(), "n\xEF\xBF\xBD=Ї\r\nx=1\\n2");
}

}  // namespace

// Object members become name[member] and array items become name[index]; true is stored as 1 and
// null as an empty value. The object under b[d] is written as an empty value rather than
// descended, while objects inside array items are descended.
TEST(JsonToParams, FlattensNestedMembersInOrder) {
  TParamList List;
  JsonToParams(R"({"a":1,"b":{"c":"x","d":{"e":1}},"f":[{"g":true},{"g":null}],"h":["p","q"]})", List);
  EXPECT_EQ(Lines(List), "a=1\r\nb[c]=x\r\nb[d]=\r\nf[0][g]=1\r\nf[1][g]=\r\nh[0]=p\r\nh[1]=q");
}

TEST(JsonToParams, NestsBracketPathsUnderObjectsInArrays) {
  TParamList List;
  JsonToParams(R"({"products":[{"name":"Хліб","excise_barcode":["A","B"]}],"payments":[{"pay_terminal":{"rrn":"77"}}]})",
               List);
  EXPECT_EQ(Lines(List),
            "products[0][name]=Хліб\r\nproducts[0][excise_barcode][0]=A\r\nproducts[0][excise_barcode][1]=B\r\n"
            "payments[0][pay_terminal][rrn]=77");
}

// CR LF and a lone LF both become backslash-n, while a lone CR is kept as it is.
TEST(JsonToParams, StoresLineBreaksAsBackslashN) {
  TParamList List;
  JsonToParams("{\"t\":\"one\\r\\ntwo\\nthree\\rfour\"}", List);
  EXPECT_EQ(List.Value("t"), "one\\ntwo\\nthree\rfour");
}

// A literal backslash followed by n and a real line break must be stored differently. The
// backslash is doubled, so MultiLineText gives each back as it was.
TEST(JsonToParams, KeepsALiteralBackslashNApartFromALineBreak) {
  TParamList List;
  JsonToParams(R"({"product":"C:\\new","note":"C:\nnew"})", List);
  const std::string Literal = List.Value("product");
  const std::string Broken = List.Value("note");
  EXPECT_NE(Literal, Broken);
  EXPECT_EQ(Literal.find('\n'), std::string::npos);
  EXPECT_EQ(Broken.find('\n'), std::string::npos);
  EXPECT_EQ(MultiLineText(Literal), "C:\\new");
  EXPECT_EQ(MultiLineText(Broken), "C:\nnew");
}

// Text that does not parse as JSON, empty text included, throws nothing and adds nothing, so a
// form body can be passed through.
TEST(JsonToParams, IgnoresTextThatIsNotJson) {
  TParamList List{{"num_fiscal", "1"}};
  JsonToParams("num_fiscal=2", List);
  JsonToParams("", List);
  EXPECT_EQ(List.Size(), 1u);
}

// Valid JSON that is not an object is refused, and so is an array item that is an array, a boolean
// or null. The message names the bracket path of the first bad item.
TEST(JsonToParams, RefusesBodiesItCannotCarry) {
  struct TCase {
    const char* Body;
    const char* Message;
  };
  for (const TCase& C : {TCase{"[1,2]", "Тіло запиту має бути об'єктом JSON"},
                         TCase{"\"text\"", "Тіло запиту має бути об'єктом JSON"},
                         TCase{R"({"a":[[1]]})", "Непідтримуване значення елемента масиву \"a[0]\""},
                         TCase{R"({"a":[1,true]})", "Непідтримуване значення елемента масиву \"a[1]\""},
                         TCase{R"({"p":[{"x":[null]}]})", "Непідтримуване значення елемента масиву \"p[0][x][0]\""}}) {
    TParamList List;
    try {
      JsonToParams(C.Body, List);
      ADD_FAILURE() << C.Body;
    } catch (const EOperationError& E) {
      EXPECT_STREQ(E.what(), C.Message) << C.Body;
    }
  }
}

// A body name that matches, without case, a line holding a non-empty value throws. When the
// matching line is empty, a second line is appended instead, and Value does not return it because
// the first line wins. Duplicate keys inside the body and an api_token already present are refused
// too.
TEST(JsonToParams, RefusesAFieldThatIsAlreadyFilled) {
  TParamList FromQuery{{"num_fiscal", "4000"}};
  EXPECT_THROW(
      {
        try {
          JsonToParams(R"({"NUM_FISCAL":"4000"})", FromQuery);
        } catch (const EOperationError& E) {
          EXPECT_STREQ(E.what(), "Присутній дублікат поля \"NUM_FISCAL\"");
          throw;
        }
      },
      EOperationError);

  TParamList EmptyQuery{{"num_fiscal", ""}};
  JsonToParams(R"({"num_fiscal":"4000"})", EmptyQuery);
  EXPECT_EQ(EmptyQuery.Value("num_fiscal"), "");  // the first line of a name wins
  EXPECT_EQ(EmptyQuery.Size(), 2u);

  TParamList Twice;
  EXPECT_THROW(JsonToParams(R"({"a":"1","a":"2"})", Twice), EOperationError);
  TParamList WithToken{{"api_token", "Bearer x"}};
  EXPECT_THROW(JsonToParams(R"({"api_token":"y"})", WithToken), EOperationError);
}

// 20000 objects of two members each give 40000 lines, and the last index can still be read.
TEST(JsonToParams, HandlesThousandsOfParameters) {
  std::string Body = "{\"products\":[";
  for (int I = 0; I < 20000; ++I) Body += (I ? "," : "") + std::string("{\"name\":\"n\",\"price\":1.5}");
  Body += "]}";
  TParamList List;
  JsonToParams(Body, List);
  EXPECT_EQ(List.Size(), 40000u);
  EXPECT_EQ(List.Value("products[19999][price]"), "1.5");
}

// CR LF is stored as the same pair as LF, so it reads back as LF; everything else comes back as
// it was. The stored form is pinned too: rows written by the till's connector are read by later
// versions.
TEST(SingleLineText, RoundTripsThroughMultiLineText) {
  struct TCase {
    std::string Text, Stored, Back;
  };
  for (const TCase& C : {
           TCase{"", "", ""},
           TCase{"plain text", "plain text", "plain text"},
           TCase{"one\r\ntwo", "one\\ntwo", "one\ntwo"},
           TCase{"one\ntwo\n", "one\\ntwo\\n", "one\ntwo\n"},
           TCase{"lone\rcr", "lone\rcr", "lone\rcr"},
           TCase{"C:\\x", "C:\\\\x", "C:\\x"},
           TCase{"C:\\new", "C:\\\\new", "C:\\new"},
           TCase{"ends\\", "ends\\\\", "ends\\"},
           TCase{"a\\\\b", "a\\\\\\\\b", "a\\\\b"},
           TCase{"a\\\r\nb", "a\\\\\\nb", "a\\\nb"},
           TCase{"\\\\n\\", "\\\\\\\\n\\\\", "\\\\n\\"},
           TCase{"Хліб\\новий\r\nЦіна\\n\\\\10\nкінець\\", "Хліб\\\\новий\\nЦіна\\\\n\\\\\\\\10\\nкінець\\\\",
                 "Хліб\\новий\nЦіна\\n\\\\10\nкінець\\"},
       }) {
    // Worked case: a, backslash, CR LF, b is stored as a, two backslashes, backslash-n, b, and
    // read back as a, backslash, LF, b.
    const std::string Stored = SingleLineText(C.Text);
    EXPECT_EQ(Stored, C.Stored) << C.Text;
    EXPECT_EQ(Stored.find('\n'), std::string::npos) << C.Text;
    EXPECT_EQ(MultiLineText(Stored), C.Back) << C.Text;
  }
}

// Older versions never doubled backslashes: their rows read as before, save two backslashes in a row.
TEST(MultiLineText, ReadsValuesStoredByOlderVersionsAsBefore) {
  struct TCase {
    std::string Stored, Read;
  };
  // A single backslash before anything but n or another backslash, or at the end, reads as
  // written.
  for (const TCase& C : {
           TCase{"рядок 1\\nрядок 2\\n", "рядок 1\nрядок 2\n"},
           TCase{"C:\\x\\Ціна", "C:\\x\\Ціна"},
           TCase{"tab\\t, cr\\r, N\\N", "tab\\t, cr\\r, N\\N"},
           TCase{"ends\\", "ends\\"},
           TCase{"\\", "\\"},
           TCase{"lone\rcr", "lone\rcr"},
           TCase{"a\\\\b", "a\\b"},  // the one change: two backslashes now read as one
       })
    EXPECT_EQ(MultiLineText(C.Stored), C.Read) << C.Stored;
}

// Add appends even when the name exists in another case. Value reads the first match and Set
// changes only that first line. FromText splits each line at its first '=', so x=a=b gives a=b.
TEST(ParamList, MatchesNamesWithoutCaseAndKeepsTheFirstLine) {
  TParamList List;
  List.Add("Num_Fiscal", "1");
  List.Add("num_fiscal", "2");
  EXPECT_EQ(List.Value("NUM_FISCAL"), "1");
  EXPECT_EQ(List.Value("absent"), "");
  List.Set("NUM_FISCAL", "3");
  EXPECT_EQ(List.Text(), "Num_Fiscal=3\r\nnum_fiscal=2");
  const TParamList Back = TParamList::FromText(List.Text() + "\r\nx=a=b");
  EXPECT_EQ(Back.Value("x"), "a=b");
  EXPECT_EQ(Back.Size(), 3u);
}
