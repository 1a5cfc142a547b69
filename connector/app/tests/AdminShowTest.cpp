// `rivonex admin show`: the show channels are the user's, shared by every program of the machine,
// so this test takes turns with the windows' tests that listen on them.
#include <gmock/gmock.h>

#include "connector/app/tests/AdminRun.h"

using namespace testsupport;
using ::testing::StartsWith;

namespace {

TEST(AdminCommand, ShowsOrStartsASibling) {
  TRivonexUnderTest Program;
  const TAdminRun Missing = Admin(Program, {"show", "quedrin"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_THAT(Missing.Output, StartsWith("Quedrin: не вдалося запустити " +
                                         (std::filesystem::path(RIVONEX_PATH).parent_path() / "quedrin").string()));
  const TAdminRun Unknown = Admin(Program, {"show", "ostavel"});
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_EQ(Unknown.Output, "Невідома програма \"ostavel\" (tolvane або quedrin)\n");
}

}  // namespace
