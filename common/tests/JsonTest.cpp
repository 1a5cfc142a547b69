#include <gtest/gtest.h>

#include "common/Json.h"

using namespace common;

TEST(Json, KeepsMemberOrderAndNumberTextThroughARoundTrip) {
  const std::string Text = R"({"z":1.50,"a":[1e3,-0.0,12345678901234567890],"m":{"b":true,"a":null},"s":"Тест \"q\""})";
  const auto Value = ParseJson(Text);
  ASSERT_TRUE(Value);
  EXPECT_EQ(WriteJson(*Value), Text);
  EXPECT_EQ(Value->Members()[0].first, "z");
  EXPECT_EQ(Value->Find("z")->Text(), "1.50");
}

TEST(Json, AsciiEscapingWritesNonAsciiAsUnicodeEscapes) {
  const auto Value = ParseJson(R"({"e":"Ціна"})");
  ASSERT_TRUE(Value);
  EXPECT_EQ(WriteJson(*Value, TJsonEscape::jeAscii), R"({"e":"\u0426\u0456\u043D\u0430"})");
}

TEST(Json, RefusesInvalidTexts) {
  // Nesting up to kJsonMaxDepth is accepted and one level more is refused; 100000 unclosed
  // brackets are refused as well.
  const std::string Deep(100000, '[');
  for (const std::string& Bad : {std::string("{"), std::string("{\"a\":1} x"), std::string("\xff\xfe"),
                                 std::string("{\"a\":\"\xc3\x28\"}"), std::string(""), Deep,
                                 std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']')})
    EXPECT_FALSE(ParseJson(Bad)) << Bad.substr(0, 20);
  EXPECT_TRUE(ParseJson(std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']')));
}

TEST(Json, SetReplacesFirstMemberOrAppends) {
  TJsonValue Object = TJsonValue::Object();
  Object.Add("a", TJsonValue::Number(1)).Add("b", TJsonValue::Number(2));
  Object.Set("a", TJsonValue::String("x"));
  Object.Set("c", TJsonValue::Bool(false));
  EXPECT_EQ(WriteJson(Object), R"({"a":"x","b":2,"c":false})");
}
