#pragma once
// What the render tests share: a connector context on a fresh temporary folder (config.ini read
// through a real store, a real log file).

#include <gtest/gtest.h>

#include "common/Log.h"
#include "connector/context/Context.h"
#include "connector/store/Store.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace rivonex::render::testing {

inline constexpr const char* kFP = "4000000001";

class RenderFixture : public ::testing::Test {
protected:
  testsupport::TTempDir FDir;
  testsupport::TTestClock FClock;
  store::TStore FStore{FDir.Path() / "data", false};
  common::TLoggerThread FLog{FClock, FDir.Path() / "logs"};
  TContext FContext{FClock, &FLog, FStore, nullptr};
  common::TContextScope FScope{FContext};
};

}  // namespace rivonex::render::testing
