#pragma once
// What every desktop test runs in: its own runtime and settings folders, and the peer program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DesktopNames.h"
#include "tests/support/TestSupport.h"

namespace desktoptest {

inline const std::string kPeer = DESKTOP_TEST_PEER;

// Whether the shared memory object of a channel exists, looked up without creating it.
inline bool ChannelObjectExists(const std::string& AChannelName) {
  const int Handle = ::shm_open(("/" + AChannelName).c_str(), O_RDONLY, 0);
  if (Handle >= 0) ::close(Handle);
  return Handle >= 0;
}

class TDesktopTest : public testing::Test {
 protected:
  // Show channels live in one namespace for the whole machine: a program word unique to this test
  // process keeps tests that run side by side, and the user's real programs, apart. What a killed
  // peer leaves behind is removed at the end.
  std::string UniqueWord(std::string_view ALabel) {
    FWords.push_back("DeskTest" + std::to_string(::getpid()) + std::string(ALabel));
    return FWords.back();
  }

  void TearDown() override {
    for (const std::string& Word : FWords) ::shm_unlink(("/" + platform::ShowChannelName(Word)).c_str());
  }

  std::vector<std::string> FWords;

  testsupport::TTempDir FRuntime;
  testsupport::TTempDir FConfig;
  testsupport::TScopedVariable FRuntimeVariable{"XDG_RUNTIME_DIR", FRuntime.Path().string()};
  testsupport::TScopedVariable FConfigVariable{"XDG_CONFIG_HOME", FConfig.Path().string()};
};

}  // namespace desktoptest
