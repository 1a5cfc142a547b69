/*
 * Tests TSingleInstance, a lock held for a name that keeps out a second holder of the same name. A
 * lock taken by one peer process appears as <name>.lock in the runtime folder. A second peer is
 * refused for the same name but not for another instance number. A killed holder leaves no lock
 * behind. In-process tests show that the lock follows the object through moves, ends when the
 * object or an assignment replaces it, is not kept by a program started while it is held, and is
 * refused when the lock file cannot be created.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/DesktopNames.h"
#include "platform/SingleInstance.h"
#include "platform/desktop/tests/DesktopTestEnvironment.h"

namespace {

using desktoptest::kPeer;
using platform::TSingleInstance;
using testsupport::TChildProcess;

class SingleInstanceTest : public desktoptest::TDesktopTest {};

// Lock names built for instance 0 and instance 1 differ, so the two copies do not block each
// other.
TEST_F(SingleInstanceTest, ASecondCopyIsRefusedUntilTheFirstDies) {
  const std::string Name = platform::TolvaneLockName("tolvane", 0);
  TChildProcess First(kPeer, {"lock", Name});
  ASSERT_EQ(First.ReadLine(), "locked");
  EXPECT_TRUE(std::filesystem::exists(FRuntime.Path() / (Name + ".lock")));

  TChildProcess Second(kPeer, {"lock", Name});
  EXPECT_EQ(Second.ReadLine(), "refused");
  TChildProcess OtherInstance(kPeer, {"lock", platform::TolvaneLockName("tolvane", 1)});
  EXPECT_EQ(OtherInstance.ReadLine(), "locked");

  // A copy that dies without cleaning up leaves no lock behind.
  First.Signal(SIGKILL);
  // The holder is killed without cleanup, yet a third copy must get the lock, so the lock must end
  // with the process that held it.
  ASSERT_EQ(First.Wait(), 128 + SIGKILL);
  TChildProcess Third(kPeer, {"lock", Name});
  EXPECT_EQ(Third.ReadLine(), "locked");
}

// Moving transfers the lock without releasing it; assigning over a holder releases the lock it
// held before; and destroying the last holder frees its name.
TEST_F(SingleInstanceTest, TheLockLastsAsLongAsTheObjectThatHoldsIt) {
  std::optional<TSingleInstance> First = TSingleInstance::TryAcquire("first");
  std::optional<TSingleInstance> Second = TSingleInstance::TryAcquire("second");
  ASSERT_TRUE(First && Second);
  EXPECT_FALSE(TSingleInstance::TryAcquire("first"));

  TSingleInstance Moved = std::move(*First);
  First.reset();
  EXPECT_FALSE(TSingleInstance::TryAcquire("first")) << "a moved-from object must not release";

  Moved = std::move(*Second);
  EXPECT_TRUE(TSingleInstance::TryAcquire("first")) << "assignment releases the lock held before";
  Second.reset();
  EXPECT_FALSE(TSingleInstance::TryAcquire("second"));
}

// The lock is freed as soon as this process releases it, even though a program started while it
// was held is still running.
TEST_F(SingleInstanceTest, AProgramStartedWhileHoldingTheLockDoesNotKeepIt) {
  std::optional<TSingleInstance> Lock = TSingleInstance::TryAcquire("parent");
  ASSERT_TRUE(Lock);
  TChildProcess Started(kPeer, {"lock", "started"});
  ASSERT_EQ(Started.ReadLine(), "locked");
  Lock.reset();
  EXPECT_TRUE(TSingleInstance::TryAcquire("parent"));
}

// Pointing XDG_RUNTIME_DIR at a folder that does not exist makes the lock file impossible to
// create, and that must read as refused, not as an error.
TEST_F(SingleInstanceTest, ALockFileThatCannotBeCreatedRefuses) {
  testsupport::TScopedVariable Missing("XDG_RUNTIME_DIR", (FRuntime.Path() / "missing").string());
  EXPECT_FALSE(TSingleInstance::TryAcquire("quedrin_kasa"));
}

}  // namespace
