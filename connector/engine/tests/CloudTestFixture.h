#pragma once
// A connector process in miniature for the cloud client: a store with config.ini and a log in a
// temporary folder, the engine, and a fiscal sandbox on a free loopback port as the cloud service.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/CloudAnswer.h"
#include "connector/engine/Engine.h"
#include "common/Log.h"
#include "connector/store/Store.h"
#include "connector/store/TParam.h"
#include "connector/context/Context.h"
#include "tests/support/TestSupport.h"
#include "tools/fiscal-sandbox/SandboxControl.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

namespace rivonex::engine {

using common::BaseUrl;
using common::TAppIdentity;
using common::TJsonValue;
using common::TLoggerThread;
namespace TParam = rivonex::store::TParam;
using rivonex::store::TStore;
using sandbox::TSandboxControl;
using sandbox::TSandboxOptions;
using sandbox::TSandboxServer;
using testsupport::TTempDir;

inline const TAppIdentity kTestIdentity{"1.0.0.1", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"};

class TCloudTest : public ::testing::Test {
protected:
  TCloudTest() { TParam::WriteConfig("API_HOST", FSandbox.BaseUrl()); }

  // The log file as written so far.
  std::string LogText() {
    FLogger.Flush();
    std::ifstream File(FLogger.FileName(), std::ios::binary);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
  }

  // The last API request the sandbox received.
  TJsonValue LastRequest() const {
    const TJsonValue Requests = FControl.Requests();
    if (Requests.Items().empty()) throw std::runtime_error("the sandbox received no request");
    return Requests.Items().back();
  }

  TTempDir FDir;
  // Cloud calls wait on real time (the transport's time-out), so the clock is the machine's.
  common::TSystemClock FClock;
  TStore FStore{FDir.Path(), /*test mode*/ false};
  TLoggerThread FLogger{FClock, FDir.Path() / "logs"};
  TSandboxServer FSandbox{TSandboxOptions{}};
  TSandboxControl FControl{FSandbox.BaseUrl()};
  TEngine FEngine{kTestIdentity};  // after the sandbox: its tasks are joined while the sandbox still answers
  rivonex::TContext FContext{FClock, &FLogger, FStore, &FEngine};
  common::TContextScope FScope{FContext};
};

// The text of a member of a recorded request ("headers", "query", ...), or empty.
inline std::string MemberText(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : std::string();
}

inline const TJsonValue& Member(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  if (!Value) throw std::runtime_error("no member " + std::string(AName));
  return *Value;
}

}  // namespace rivonex::engine
