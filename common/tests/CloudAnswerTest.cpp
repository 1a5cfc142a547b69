/*
 * Tests reading a service's JSON answers: one field by name, the error text built from the message
 * and errors, and the subject of a bearer token.
 */
#include <gtest/gtest.h>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"

using namespace common;

TEST(CloudAnswer, ReadsSetFieldsOnly) {
  const std::string Answer = R"({"ORDERNUM":"123","n":5,"z":null,"s":"NULL","o":{"a":1},"code":"rv_006"})";
  EXPECT_EQ(JsonField(Answer, "ORDERNUM"), "123");
  EXPECT_EQ(JsonField(Answer, "n"), "5");
  // Both null and the string "NULL" read as empty, and an object comes back as its JSON text.
  EXPECT_EQ(JsonField(Answer, "z"), "");
  EXPECT_EQ(JsonField(Answer, "s"), "");
  EXPECT_EQ(JsonField(Answer, "o"), R"({"a":1})");
  EXPECT_EQ(JsonField("not json", "ORDERNUM"), "");
  // JsonCodeIs is case-sensitive and also matches a numeric code.
  EXPECT_TRUE(JsonCodeIs(Answer, "rv_006"));
  EXPECT_FALSE(JsonCodeIs(Answer, "RV_006"));
  EXPECT_TRUE(JsonCodeIs(R"({"code":-2})", "-2"));
}

TEST(CloudAnswer, ServerErrorTextJoinsMessageAndErrors) {
  EXPECT_EQ(ServerErrorText(R"({"message":"Помилка","errors":{"sum":["Невірна"]}})"),
            "Помилка\r\n{\"sum\":[\"\\u041D\\u0435\\u0432\\u0456\\u0440\\u043D\\u0430\"]}");
  EXPECT_EQ(ServerErrorText(R"({"message":"Лише текст"})"), "Лише текст");
  EXPECT_EQ(ServerErrorText("<html>Bad gateway</html>"), "<html>Bad gateway</html>");
  EXPECT_EQ(ServerErrorText(R"({"error":"x"})"), R"({"error":"x"})");
}

TEST(CloudAnswer, TokenSubjectReadsTheUserOfAToken) {
  const std::string Payload = Base64Text(R"({"sub":"user-42","exp":1})");
  std::string UrlSafe = Payload;
  while (!UrlSafe.empty() && UrlSafe.back() == '=') UrlSafe.pop_back();
  // The payload is read with its padding stripped or kept, and with or without a Bearer prefix and
  // signature part.
  EXPECT_EQ(TokenSubject("Bearer hdr." + UrlSafe + ".sig"), "user-42");
  EXPECT_EQ(TokenSubject("hdr." + Payload), "user-42");
  EXPECT_EQ(TokenSubject("plain-token"), "");
  // A payload that is not an object, or that cannot be decoded, gives "".
  EXPECT_EQ(TokenSubject("a." + Base64Text("[1]") + ".c"), "");
  EXPECT_EQ(TokenSubject("a.!!!.c"), "");
}
