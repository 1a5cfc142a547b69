// rivonex: the fiscal connector service.
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "common/Encoding.h"
#include "connector/api/TdmRivonex.h"
#include "connector/app/CommandLine.h"
#include "connector/app/Version.h"
#include "connector/engine/Engine.h"
#include "common/Log.h"

using namespace common;
using namespace rivonex::api;
using namespace rivonex::app;
using namespace rivonex::engine;

namespace {

// SIGTERM and SIGINT start the orderly shut-down; they are taken by sigwait on the main thread,
// so every other thread is created with them blocked.
sigset_t BlockShutdownSignals() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGTERM);
  sigaddset(&Signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
  return Signals;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine CommandLine;
  try {
    CommandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& E) {
    std::cerr << "rivonex: " << E.what() << "\n" << kUsage;
    return 2;
  }
  if (CommandLine.ShowHelp) {
    std::cout << kUsage;
    return 0;
  }
  if (CommandLine.ShowVersion) {
    std::cout << "Rivonex " << kVersionText << "\n";
    return 0;
  }

  const sigset_t Signals = BlockShutdownSignals();
  try {
    TLoggerThread Logger(CommandLine.LogDir);
    const TAppIdentity Identity{kVersionText, NewGuidText()};
    TEngine Engine(Identity);
    TServiceOptions Options;
    Options.DataDir = CommandLine.DataDir;
    Options.TestMode = CommandLine.TestMode;
    Options.Identity = Identity;
    try {
      TdmRivonex Service(Options);
      std::cout << "Rivonex " << kVersionText << " listening on http://localhost:" << Service.Port() << "/" << std::endl;
      int Signal = 0;
      sigwait(&Signals, &Signal);
      std::cout << "Rivonex stopping..." << std::endl;
      Service.CloseDM();
    } catch (const EFatalStartup& E) {
      std::cerr << E.what() << std::endl;
      Log("", E.what(), tmError);
      return 1;
    }
  } catch (const std::exception& E) {
    std::cerr << "rivonex: " << E.what() << std::endl;
    return 1;
  }
  return 0;
}

