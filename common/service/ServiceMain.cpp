#include "common/service/ServiceMain.h"

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <iostream>

namespace common {

namespace {

sigset_t ShutdownSignals() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGTERM);
  sigaddset(&Signals, SIGINT);
  return Signals;
}

}  // namespace

TServiceArgs ParseServiceArgs(const std::vector<std::string>& AArgs, std::initializer_list<std::string_view> AFolderOptions) {
  TServiceArgs Result;
  const auto IsFolderOption = [&](std::string_view AArg) {
    if (AArg == "--log-dir") return true;
    for (std::string_view Option : AFolderOptions)
      if (AArg == Option) return true;
    return false;
  };
  for (size_t I = 0; I < AArgs.size(); ++I) {
    const std::string& Arg = AArgs[I];
    if (Arg == "--headless") {
      Result.Headless = true;
    } else if (Arg == "--help") {
      Result.ShowHelp = true;
    } else if (Arg == "--version") {
      Result.ShowVersion = true;
    } else if (IsFolderOption(Arg)) {
      if (I + 1 >= AArgs.size()) throw EUsageError("option " + Arg + " needs a value");
      Result.Folders[Arg] = AArgs[++I];
    } else if (Arg.starts_with("--")) {
      throw EUsageError("unknown option " + Arg);
    } else {
      Result.Rest.push_back(Arg);
    }
  }
  return Result;
}

void PrintUsageError(const TServiceProgram& AProgram, const std::exception& AError) {
  std::cerr << AProgram.Name << ": " << AError.what() << "\n" << AProgram.Usage;
}

bool AnswerHelpOrVersion(const TServiceProgram& AProgram, bool AShowHelp, bool AShowVersion) {
  if (AShowHelp)
    std::cout << AProgram.Usage;
  else if (AShowVersion)
    std::cout << AProgram.Title << " " << AProgram.Version << "\n";
  return AShowHelp || AShowVersion;
}

void BlockShutdownSignals() {
  const sigset_t Signals = ShutdownSignals();
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
}

void PrepareServiceProcess() {
  rlimit Files{};
  if (getrlimit(RLIMIT_NOFILE, &Files) == 0 && Files.rlim_cur < Files.rlim_max) {
    Files.rlim_cur = Files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &Files);
  }
  // A fixed threshold: buffers of a megabyte and more are mapped on their own and unmapped when
  // freed (the adaptive default raises it after the first large free and keeps such memory).
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  // Below that, up to 8 MiB freed at the top of a heap stay with the process: a receipt's PDF frees
  // and takes again its compression buffers on every sale, and handing them back costs page faults
  // and a flush of every core's address cache each time.
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
}

void WaitForShutdownSignal() {
  const sigset_t Signals = ShutdownSignals();
  int Signal = 0;
  sigwait(&Signals, &Signal);
}

int ReportFailure(const TServiceProgram& AProgram, const std::exception& AError, bool AFatalStartup) {
  if (AFatalStartup)
    std::cerr << AError.what() << std::endl;
  else
    std::cerr << AProgram.Name << ": " << AError.what() << std::endl;
  return 1;
}

}  // namespace common
