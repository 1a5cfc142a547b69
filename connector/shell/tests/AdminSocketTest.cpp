// The admin socket between real sockets: a request answered by the handler, a stale socket file
// replaced, the file readable by its user only, and a peer of another user refused unheard.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "connector/shell/AdminSocket.h"
#include "tests/support/TestSupport.h"

using namespace rivonex::shell;

namespace {

TEST(AdminSocket, AnswersItsOwnUserAndRefusesAnother) {
  testsupport::TTempDir Dir;
  const std::filesystem::path Path = Dir.Path() / "run" / "admin-1.sock";
  std::filesystem::create_directories(Path.parent_path());
  std::ofstream(Path) << "left by a copy that was killed";
  std::atomic<int> Heard = 0;
  const auto Echo = [&](const std::string& ALine) {
    ++Heard;
    return "got " + ALine;
  };
  {
    TAdminSocketServer Server(Path, Echo, "refused");
    EXPECT_EQ(AskAdminSocket(Path, "{\"operation\":\"list\"}"), "got {\"operation\":\"list\"}");
    struct stat Info {};
    ASSERT_EQ(stat(Path.c_str(), &Info), 0);
    EXPECT_TRUE(S_ISSOCK(Info.st_mode));
    EXPECT_EQ(Info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Path.parent_path().c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(std::filesystem::exists(Path)) << "removed with the server";
  EXPECT_EQ(AskAdminSocket(Path, "{}"), std::nullopt) << "nobody listens";

  TAdminSocketServer OtherUsers(Path, Echo, "refused", geteuid() + 1);
  EXPECT_EQ(AskAdminSocket(Path, "{\"operation\":\"delete\"}"), "refused");
  EXPECT_EQ(Heard, 1) << "the other user's request never reached the handler";
}

}  // namespace
