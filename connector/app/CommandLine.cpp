/*
 * Builds the connector's TCommandLine on top of the shared service argument parser, then fills in
 * folder defaults that depend on test mode. ConfiguredPort reads LOCAL_PORT straight from
 * config.ini so the port is known before anything opens the store.
 */
#include "connector/app/CommandLine.h"

#include "common/Numbers.h"
#include "common/ParamList.h"
#include "common/service/ServiceMain.h"
#include "common/ConfigFile.h"
#include "platform/XdgFolders.h"

namespace rivonex::app {

using namespace common;

const char* const kUsage =
    "Usage: rivonex [--headless] [--data-dir DIR] [--log-dir DIR] [debug | AUTO_HIDE]\n"
    "  --headless      run the service without windows\n"
    "  --data-dir DIR  folder of zelkor.db and config.ini\n"
    "  --log-dir DIR   folder of the daily log files\n"
    "  debug           test mode: the cloud service's test hosts and port 8000\n"
    "  AUTO_HIDE       start minimised to the tray\n"
    "  --help, --version\n"
    "       rivonex admin [--data-dir DIR] [--port N] OPERATION ...   (rivonex admin --help)\n";

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs) {
  const common::TServiceArgs Args = common::ParseServiceArgs(AArgs, {"--data-dir"});
  TCommandLine Result;
  Result.Headless = Args.Headless;
  Result.ShowHelp = Args.ShowHelp;
  Result.ShowVersion = Args.ShowVersion;
  if (!Args.Rest.empty()) {
    // Only the first leftover word is checked, trimmed and compared ASCII case-insensitively, so
    // "DEBUG" also selects test mode; further words are ignored.
    const std::string First(Trim(Args.Rest.front()));
    Result.TestMode = SameTextAscii(First, "debug");
    Result.AutoHide = SameTextAscii(First, "AUTO_HIDE");
  }
  const auto Folder = [&](std::string_view AOption, std::filesystem::path ADefault) {
    const auto Given = Args.Folders.find(AOption);
    return Given == Args.Folders.end() ? ADefault : Given->second;
  };
  // Test mode is decided first because it picks the default data folder.
  Result.DataDir = Folder("--data-dir", DefaultDataDir(Result.TestMode));
  Result.LogDir = Folder("--log-dir", DefaultLogDir());
  return Result;
}

// Test mode and normal runs keep separate data folders unless --data-dir is given.
std::filesystem::path DefaultDataDir(bool ATestMode) { return platform::XdgDataHome() / (ATestMode ? "Rivonex" : "Rivonex_R"); }

std::filesystem::path DefaultLogDir() { return platform::XdgStateHome() / "Rivonex" / "Logs"; }

int ConfiguredPort(const std::filesystem::path& ADataDir, bool ATestMode) {
  const int Default = ATestMode ? 8000 : 8001;
  common::TConfigFile Config(ADataDir / "config.ini");
  try {
    // A missing key yields the default text; a value that is no number, e.g. LOCAL_PORT=abc, falls
    // to the catch and gives 8001 (8000 in test mode).
    return static_cast<int>(common::TextToInt(Config.Read("APP", "LOCAL_PORT", std::to_string(Default))));
  } catch (const common::EConvertError&) {
    return Default;
  }
}

}  // namespace rivonex::app
