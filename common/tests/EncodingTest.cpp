/*
 * Checks the encoding helpers against fixed answers and round trips. Base64 is run over every
 * prefix of a mixed Cyrillic and control-byte sample. Decoding is shown to skip white space and
 * missing padding but to throw EConvertError on stray characters. The digests are pinned to known
 * lowercase hex, and GUIDs must match a braced version-4 shape and differ over 100 calls.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "common/Encoding.h"
#include "common/Errors.h"

using namespace common;

TEST(Encoding, Base64RoundTripsEveryLength) {
  const std::string Text = "Привіт, світ!\r\n\x01\xff";
  // Every byte prefix from 0 up is tried, so each remainder mod 3 is encoded and padded.
  for (size_t Length = 0; Length <= Text.size(); ++Length) {
    const std::string Part = Text.substr(0, Length);
    const std::string Encoded = Base64Text(Part);
    EXPECT_EQ(Encoded.size() % 4, 0u);
    EXPECT_EQ(Encoded.find('\n'), std::string::npos);
    EXPECT_EQ(Base64Decode(Encoded), Part);
  }
  EXPECT_EQ(Base64Text("Man"), "TWFu");
  EXPECT_EQ(Base64Text("Ma"), "TWE=");
  // The decoded text is split at its line breaks, and the empty line between two breaks is kept.
  EXPECT_EQ(Base64ToLines("YQ0KYg0KDQpj"), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(Encoding, Base64DecodingSkipsBreaksAndPaddingAnywhereAndRefusesStrayCharacters) {
  const struct {
    const char* Text;
    const char* Bytes;
  } kCases[] = {
      {"TWFuTWFu", "ManMan"},         {"TWFu\r\nTWFu", "ManMan"}, {"TW\nFuTWFu", "ManMan"},
      {"TWFuTWE=", "ManMa"},          {"TWFuTQ", "ManM"},           {" TWFu TQ== ", "ManM"},
      {"-_-_", "\xfb\xff\xbf"},       {"", ""},
  };
  for (const auto& Case : kCases) EXPECT_EQ(Base64Decode(Case.Text), Case.Bytes) << Case.Text;
  // A '*' or '.' throws whether it stands mid-group or in the last group.
  for (const char* Invalid : {"TWFu*WFu", "TWFuTWF*", "TW.u"}) EXPECT_THROW(Base64Decode(Invalid), EConvertError) << Invalid;
}

TEST(Encoding, DigestsAreLowerCaseHex) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Encoding, GuidsAreFreshAndBraced) {
  const std::regex Shape(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
  std::set<std::string> Seen;
  for (int I = 0; I < 100; ++I) {
    const std::string Guid = NewGuidText();
    EXPECT_TRUE(std::regex_match(Guid, Shape)) << Guid;
    Seen.insert(Guid);
  }
  EXPECT_EQ(Seen.size(), 100u);
}
