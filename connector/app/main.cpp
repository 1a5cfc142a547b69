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
#include "connector/store/TParam.h"

using namespace common;
using namespace rivonex;

namespace {

// The log's limits from config.ini. Settings are read through the process context and the log is
// not built yet, so a context without a log (and without the engine) is installed for these reads.
TLogOptions ReadLogOptions(TClock& AClock, store::TStore& AStore) {
  TContext Reading(AClock, nullptr, AStore, nullptr);
  TContextScope Scope(Reading);
  return {static_cast<std::uintmax_t>(store::TParam::GetLogMaxFileMb()) * kLogMegabyte,
          store::TParam::GetLogKeepDays()};
}

// The process: its context is built here and installed for the life of the service.
void RunConnector(const app::TCommandLine& ALine, const std::function<void()>& AWaitForStop) {
  TSystemClock Clock;
  store::TStore Store(ALine.DataDir, ALine.TestMode);
  TLoggerThread Logger(Clock, ALine.LogDir, "", ReadLogOptions(Clock, Store));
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
