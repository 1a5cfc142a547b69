#include "connector/app/CommandLine.h"

#include <cstdlib>
#include <stdexcept>

#include "common/Numbers.h"
#include "common/ParamList.h"

namespace rivonex::app {

using namespace common;

const char* const kUsage =
    "Usage: rivonex [--headless] [--data-dir DIR] [--log-dir DIR] [debug | AUTO_HIDE]\n"
    "  --headless      run the service without windows\n"
    "  --data-dir DIR  folder of zelkor.db and config.ini\n"
    "  --log-dir DIR   folder of the daily log files\n"
    "  debug           test mode: the cloud service's test hosts and port 8000\n"
    "  AUTO_HIDE       start minimised to the tray\n"
    "  --help, --version\n";

namespace {

std::filesystem::path XdgFolder(const char* AVariable, const char* AFallbackUnderHome) {
  if (const char* Value = std::getenv(AVariable); Value && *Value) return Value;
  const char* Home = std::getenv("HOME");
  return std::filesystem::path(Home && *Home ? Home : ".") / AFallbackUnderHome;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs) {
  TCommandLine Result;
  std::vector<std::string> Rest;
  for (size_t I = 0; I < AArgs.size(); ++I) {
    const std::string& Arg = AArgs[I];
    auto Value = [&]() -> std::string {
      if (I + 1 >= AArgs.size()) throw std::invalid_argument("option " + Arg + " needs a value");
      return AArgs[++I];
    };
    if (Arg == "--headless") Result.Headless = true;
    else if (Arg == "--help") Result.ShowHelp = true;
    else if (Arg == "--version") Result.ShowVersion = true;
    else if (Arg == "--data-dir") Result.DataDir = Value();
    else if (Arg == "--log-dir") Result.LogDir = Value();
    else if (Arg.starts_with("--")) throw std::invalid_argument("unknown option " + Arg);
    else Rest.push_back(Arg);
  }
  if (!Rest.empty()) {
    const std::string First(Trim(Rest.front()));
    Result.TestMode = SameTextAscii(First, "debug");
    Result.AutoHide = SameTextAscii(First, "AUTO_HIDE");
  }
  if (Result.DataDir.empty()) Result.DataDir = DefaultDataDir(Result.TestMode);
  if (Result.LogDir.empty()) Result.LogDir = DefaultLogDir();
  return Result;
}

std::filesystem::path DefaultDataDir(bool ATestMode) {
  return XdgFolder("XDG_DATA_HOME", ".local/share") / (ATestMode ? "Rivonex" : "Rivonex_R");
}

std::filesystem::path DefaultLogDir() { return XdgFolder("XDG_STATE_HOME", ".local/state") / "Rivonex" / "Logs"; }

}  // namespace rivonex::app
