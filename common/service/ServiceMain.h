#pragma once
// What every service program's main does around its own work: our own "--" options, --help and
// --version, SIGTERM/SIGINT as the orderly shut-down, and fatal start-up messages.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/Errors.h"

namespace common {

struct TServiceProgram {
  const char* Name;     // command name, prefixes messages: "rivonex"
  const char* Title;    // shown by --version with the version: "Rivonex"
  const char* Version;  // four numbers
  const char* Usage;    // the --help text
};

// The options every program shares, taken out before the first remaining argument.
struct TServiceArgs {
  bool Headless = false;
  bool ShowHelp = false;
  bool ShowVersion = false;
  // "--log-dir" and the program's other folder options with the folder given.
  std::map<std::string, std::filesystem::path, std::less<>> Folders;
  // Everything else, in order ("debug", "AUTO_HIDE", "p3").
  std::vector<std::string> Rest;
};

// A command line the program cannot take: the message is shown with the usage text.
class EUsageError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// AFolderOptions: the program's "--x DIR" options besides "--log-dir". Raises EUsageError for an
// unknown "--" option or a missing folder.
TServiceArgs ParseServiceArgs(const std::vector<std::string>& AArgs, std::initializer_list<std::string_view> AFolderOptions);

// Runs a service program. AParse turns the arguments into the program's options (raising
// EUsageError: message and usage on standard error, status 2); when they ask for help or the
// version, those are printed (status 0). Otherwise SIGTERM and SIGINT are blocked for every
// thread, the process is prepared (PrepareServiceProcess) and ARun runs; its AWaitForStop returns
// when one of them arrives. EFatalStartup from ARun: the message on standard error (ARun logs it
// itself where it has a log), status 1; any other exception: "<name>: message", status 1.
template <class TOptions>
int RunServiceMain(const TServiceProgram& AProgram, int argc, char** argv,
                   const std::function<TOptions(const std::vector<std::string>&)>& AParse,
                   const std::function<void(const TOptions&, const std::function<void()>& AWaitForStop)>& ARun);

// --- the non-template parts of RunServiceMain ---
void PrintUsageError(const TServiceProgram& AProgram, const std::exception& AError);
// True (and the text printed) when the options ask for help or the version.
bool AnswerHelpOrVersion(const TServiceProgram& AProgram, bool AShowHelp, bool AShowVersion);
// Blocks SIGTERM and SIGINT in the calling thread and every thread it starts from now on.
void BlockShutdownSignals();
// Process-wide settings a long-running service wants: as many open files as the system allows
// (each connection is one), and large buffers handed back to the system when freed.
void PrepareServiceProcess();
// Returns when SIGTERM or SIGINT arrives (they must be blocked).
void WaitForShutdownSignal();
int ReportFailure(const TServiceProgram& AProgram, const std::exception& AError, bool AFatalStartup);

template <class TOptions>
int RunServiceMain(const TServiceProgram& AProgram, int argc, char** argv,
                   const std::function<TOptions(const std::vector<std::string>&)>& AParse,
                   const std::function<void(const TOptions&, const std::function<void()>& AWaitForStop)>& ARun) {
  TOptions Options;
  try {
    Options = AParse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsageError& E) {
    PrintUsageError(AProgram, E);
    return 2;
  }
  if (AnswerHelpOrVersion(AProgram, Options.ShowHelp, Options.ShowVersion)) return 0;
  BlockShutdownSignals();
  PrepareServiceProcess();
  try {
    ARun(Options, WaitForShutdownSignal);
  } catch (const EFatalStartup& E) {
    return ReportFailure(AProgram, E, true);
  } catch (const std::exception& E) {
    return ReportFailure(AProgram, E, false);
  }
  return 0;
}

}  // namespace common
