/*
 * Checks that ShortenedUserName keeps at most fifteen whole characters, and that the lock and
 * channel names embed the shortened login of the process running the test.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/DesktopNames.h"
#include "tests/support/TestSupport.h"

namespace {

struct TShortenCase {
  const char* FLogin;
  const char* FShortened;
};

// The login is quoted so the empty case shows as "" instead of nothing.
void PrintTo(const TShortenCase& ACase, std::ostream* AOut) { *AOut << '"' << ACase.FLogin << '"'; }

class ShortenedUserNameTest : public testing::TestWithParam<TShortenCase> {};

TEST_P(ShortenedUserNameTest, KeepsTheFirstFifteenCharacters) {
  EXPECT_EQ(platform::ShortenedUserName(GetParam().FLogin), GetParam().FShortened);
}

// fifteen_chars15 is exactly at the limit and kept whole, while sixteen_chars_16 loses only its
// last character.
INSTANTIATE_TEST_SUITE_P(Names, ShortenedUserNameTest,
                         testing::Values(TShortenCase{"kasa", "kasa"},
                                         TShortenCase{"fifteen_chars15", "fifteen_chars15"},
                                         TShortenCase{"sixteen_chars_16", "sixteen_chars_1"},
                                         TShortenCase{"a_much_longer_operator_name", "a_much_longer_o"},
                                         // Sixteen Cyrillic letters: fifteen kept whole, none split.
                                         TShortenCase{"операторкасиноме", "операторкасином"},
                                         TShortenCase{"", ""}));

// Takes the login from the id command and strips trailing newlines so it compares equal to the
// name the code derives.
std::string LoginOfThisProcess() {
  std::string Login = testsupport::CommandOutput("id -un");
  while (!Login.empty() && Login.back() == '\n') Login.pop_back();
  return Login;
}

TEST(DesktopNamesTest, UseTheShortenedLoginName) {
  const std::string User = platform::ShortenedUserName(LoginOfThisProcess());
  // Stops here when no login could be read, since every expected name below is built from it.
  ASSERT_FALSE(User.empty());
  EXPECT_EQ(platform::UserNameForNames(), User);
  // RivonexLockName is the only name without the user, and the channel names join the word and the
  // user with no separator.
  EXPECT_EQ(platform::RivonexLockName("rivonex", 8001), "rivonex_8001");
  EXPECT_EQ(platform::TolvaneLockName("tolvane", 3), "tolvane_" + User + "_3");
  EXPECT_EQ(platform::QuedrinLockName("quedrin"), "quedrin_" + User);
  EXPECT_EQ(platform::TolvaneChannelName(), "Tolvane" + User);
  EXPECT_EQ(platform::QuedrinChannelName(), "Quedrin" + User);
}

}  // namespace
