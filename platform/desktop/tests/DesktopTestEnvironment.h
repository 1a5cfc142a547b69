#pragma once
// What every desktop test runs in: its own runtime and settings folders, and the peer program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/TestSupport.h"

namespace desktoptest {

inline const std::string kPeer = DESKTOP_TEST_PEER;

class TDesktopTest : public testing::Test {
 protected:
  // Show channels live in one namespace for the whole machine: a word unique to this test process
  // keeps tests that run side by side, and the user's real programs, apart.
  static std::string UniqueWord(std::string_view ALabel) {
    return "DeskTest" + std::to_string(::getpid()) + std::string(ALabel);
  }

  testsupport::TTempDir FRuntime;
  testsupport::TTempDir FConfig;
  testsupport::TScopedVariable FRuntimeVariable{"XDG_RUNTIME_DIR", FRuntime.Path().string()};
  testsupport::TScopedVariable FConfigVariable{"XDG_CONFIG_HOME", FConfig.Path().string()};
};

}  // namespace desktoptest
