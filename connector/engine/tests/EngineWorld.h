#pragma once
// A connector in miniature for the fiscal operations: a store in a temporary folder, the engine,
// the fiscal sandbox as the cloud and the process clock at a fixed weekday morning.

#include <chrono>

#include "connector/engine/tests/CloudTestFixture.h"
#include "connector/store/TDBConnect.h"
#include "tests/support/TestClock.h"

namespace rivonex::engine {

using namespace std::chrono_literals;
namespace TDBConnect = rivonex::store::TDBConnect;

inline constexpr const char* kFP = "4000000001";

// A weekday morning well after the earliest accepted date.
inline const auto kMorning = std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + 9h;
inline const int64_t kMorningUnix = std::chrono::duration_cast<std::chrono::seconds>(kMorning.time_since_epoch()).count();

// A connector in miniature for one case: a store in a temporary folder, the engine, the sandbox as
// the cloud and the process clock at kMorning.
struct TWorld {
  TWorld() {
    TParam::WriteConfig("API_HOST", Sandbox.BaseUrl());
    TDBConnect::CreateAndConnectDB();
  }
  // The log file as written so far.
  std::string LogText() {
    Logger.Flush();
    return testsupport::ReadFileText(Logger.FileName());
  }
  TTempDir Dir;
  testsupport::TTestClock Clock{kMorning};
  rivonex::store::TStore Store{Dir.Path(), false};
  TLoggerThread Logger{Clock, Dir.Path() / "logs"};
  TSandboxServer Sandbox{TSandboxOptions{}};
  TSandboxControl Control{Sandbox.BaseUrl()};
  TEngine Engine{kTestIdentity};
  rivonex::TContext Context{Clock, &Logger, Store, &Engine};
  common::TContextScope Scope{Context};
};

}  // namespace rivonex::engine
