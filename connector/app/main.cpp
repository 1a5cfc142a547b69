// rivonex: the fiscal connector service.
#include <iostream>

#include "common/Encoding.h"
#include "common/Log.h"
#include "common/service/ServiceMain.h"
#include "connector/api/TdmRivonex.h"
#include "connector/app/CommandLine.h"
#include "connector/app/Version.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/store/Store.h"

using namespace common;
using namespace rivonex;

namespace {

// The process: its context is built here and installed for the life of the service.
void RunConnector(const app::TCommandLine& ALine, const std::function<void()>& AWaitForStop) {
  TSystemClock Clock;
  TLoggerThread Logger(Clock, ALine.LogDir);
  store::TStore Store(ALine.DataDir, ALine.TestMode);
  engine::TEngine Engine({kVersionText, NewGuidText()});
  TContext Context(Clock, &Logger, Store, &Engine);
  TContextScope Scope(Context);
  try {
    api::TdmRivonex Service;
    std::cout << "Rivonex " << kVersionText << " listening on http://localhost:" << Service.Port() << "/" << std::endl;
    AWaitForStop();
    std::cout << "Rivonex stopping..." << std::endl;
    Service.CloseDM();
  } catch (const EFatalStartup& E) {
    Log("", E.what(), tmError);
    Engine.Shutdown();
    throw;
  }
  Engine.Shutdown();  // late cloud requests still reach the log
}

}  // namespace

int main(int argc, char** argv) {
  const TServiceProgram Program{"rivonex", "Rivonex", kVersionText, app::kUsage};
  return RunServiceMain<app::TCommandLine>(Program, argc, argv, app::ParseCommandLine, RunConnector);
}
