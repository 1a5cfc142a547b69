/*
 * Checks the library's MAC against the reference for data lengths 0 through 24, which covers every
 * padding remainder at least three times. It also checks that swapping the key halves changes the
 * MAC, and that a key is accepted only as exactly 32 hex digits in either letter case.
 */
#include <gtest/gtest.h>

#include "paylink/src/Buffer.h"
#include "paylink/src/Mac.h"
#include "paylink/tests/MacReference.h"

using namespace paylink;

namespace {

constexpr std::string_view Key = "0123456789ABCDEFFEDCBA9876543210";

TEST(PaylinkMac, MatchesTheReferenceForEveryPaddingLength) {
  const auto MacKey = TMacKey::FromHex(Key);
  ASSERT_TRUE(MacKey);
  std::string Data;
  for (int Length = 0; Length <= 24; ++Length, Data += static_cast<char>('a' + Length))
    EXPECT_EQ(ComputeMac(*MacKey, AsBytes(Data)), ReferenceMac(Key, Data)) << Length;
}

TEST(PaylinkMac, KeyHalvesMatter) {
  const auto Swapped = TMacKey::FromHex("FEDCBA98765432100123456789ABCDEF");
  EXPECT_NE(ComputeMac(*Swapped, AsBytes("amount1250")), ComputeMac(*TMacKey::FromHex(Key), AsBytes("amount1250")));
}

TEST(PaylinkMac, KeyMustBe32HexDigits) {
  EXPECT_TRUE(TMacKey::FromHex("0123456789abcdef0123456789ABCDEF"));
  for (std::string_view Text : {"0123456789ABCDEF0123456789ABCDE", "0123456789ABCDEF0123456789ABCDEF0",
                                "0123456789ABCDEF0123456789ABCDEG", ""})
    EXPECT_FALSE(TMacKey::FromHex(Text)) << Text;
}

}  // namespace
