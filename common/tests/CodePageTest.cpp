/*
 * Tests conversion between UTF-8 and the two single-byte pages called OEM and ANSI. Fixed byte
 * strings are checked against their characters, all 256 byte values against a round trip, and
 * characters a page lacks against '?'.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/CodePage.h"

using namespace common;

TEST(CodePage, OemBytesBecomeTheirCharacters) {
  const struct {
    const char* Oem;
    const char* Utf8;
  } kCases[] = {
      {"READY", "READY"},
      {"\x83\x90\x8d", "ГРН"},
      {"\x8f\x84\x82 \x80\x81\x82\x83\x84\x85\x86\x87", "ПДВ АБВГДЕЖЗ"},
      {"\xa0\xaf\xe0\xef", "апря"},
      {"\xf0\xf1\xf2\xf3\xf4\xf5", "ЁёЄєЇї"},
      {"\xb0\xdb\xfc", "░█№"},
  };
  for (const auto& Case : kCases) EXPECT_EQ(OemToUtf8(Case.Oem), Case.Utf8) << Case.Utf8;
  // A string_view of length 3 shows that an embedded zero byte is converted rather than taken as
  // the end.
  EXPECT_EQ(OemToUtf8(std::string_view("a\0b", 3)), std::string_view("a\0b", 3));
}

TEST(CodePage, EveryOemByteComesBackUnchanged) {
  std::string AllBytes;
  for (int Byte = 0; Byte < 256; ++Byte) AllBytes += static_cast<char>(Byte);
  const std::string Text = OemToUtf8(AllBytes);
  // The text grows because the bytes outside ASCII become multi-byte characters; every byte must
  // come back, so the OEM mapping is one-to-one.
  EXPECT_GT(Text.size(), AllBytes.size());
  EXPECT_EQ(Utf8ToOem(Text), AllBytes);
}

TEST(CodePage, CharactersTheOemPageLacksBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToOem("ГРН"), "\x83\x90\x8d");
  // Each character the page lacks becomes a single '?', as "і" and "ґ" do here.
  EXPECT_EQ(Utf8ToOem("Їжа і ґудзик"), "\xf4\xa6\xa0 ? ?\xe3\xa4\xa7\xa8\xaa");
  EXPECT_EQ(Utf8ToOem("€5"), "?5");
  // Invalid UTF-8 becomes one '?' per bad byte: a lone 0xff, and a lead byte 0xd0 cut off at the
  // end.
  EXPECT_EQ(Utf8ToOem("a\xff" "b\xd0"), "a?b?");
}

TEST(CodePage, AnsiBytesBecomeTheirCharactersAndBack) {
  const struct {
    const char* Ansi;
    const char* Utf8;
  } kCases[] = {
      {"APPROVED", "APPROVED"},
      {"\xc3\xd0\xcd", "ГРН"},
      {"\xaf\xe6\xe0 \xb3 \xb4\xf3\xe4\xe7\xe8\xea", "Їжа і ґудзик"},
      {"\xaa\xba\xa5\xb2\xbf", "ЄєҐІї"},
      {"\x88\xb9", "€№"},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(AnsiToUtf8(Case.Ansi), Case.Utf8) << Case.Utf8;
    EXPECT_EQ(Utf8ToAnsi(Case.Utf8), Case.Ansi) << Case.Utf8;
  }
}

TEST(CodePage, EveryAnsiByteButTheUnassignedOneComesBackUnchanged) {
  std::string AllBytes;
  for (int Byte = 0; Byte < 256; ++Byte) AllBytes += static_cast<char>(Byte);
  std::string Expected = AllBytes;
  // Byte 0x98 has no ANSI character: AnsiToUtf8 gives "?", so the round trip differs there only.
  Expected[0x98] = '?';
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(AllBytes)), Expected);
  EXPECT_EQ(AnsiToUtf8("\x98"), "?");
}

TEST(CodePage, CharactersTheAnsiPageLacksBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("░5"), "?5");
  EXPECT_EQ(Utf8ToAnsi("a\xff" "b\xd0"), "a?b?");
}
