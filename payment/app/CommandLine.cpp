/*
 * Turns the argument list into a TCommandLine. The shared service parser handles the switches and
 * folder options. This code then takes at most one leftover parameter as the instance number, and
 * fills each folder from its option or else from an XDG default.
 */
#include "payment/app/CommandLine.h"

#include "common/service/ServiceMain.h"
#include "platform/XdgFolders.h"

namespace payment::app {

const char* const kUsage =
    "usage: tolvane [--headless] [--config-dir DIR] [--log-dir DIR] [pN]\n"
    "  pN               instance N (0-9): API port 8004+N, settings file Nconfig.ini (default p0)\n"
    "  --headless       no window: connects the terminal at start when AUTO_CONNECT is true\n"
    "  --config-dir DIR settings folder (default $XDG_CONFIG_HOME/Tolvane)\n"
    "  --log-dir DIR    folder of the tv_yyyymmdd.log files (default $XDG_STATE_HOME/Tolvane/Logs)\n"
    "  --help, --version\n";

namespace {

// Accepts exactly two characters, p or P followed by a digit, so "p10", "pa", "p" and "3" all
// raise. "P3" gives 3 by subtracting the code of '0'.
int InstanceOf(const std::string& AParameter) {
  const bool Valid = AParameter.size() == 2 && (AParameter[0] == 'p' || AParameter[0] == 'P') &&
                     AParameter[1] >= '0' && AParameter[1] <= '9';
  if (!Valid) throw common::EUsageError("Невірний параметр \"" + AParameter + "\"");
  return AParameter[1] - '0';
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs) {
  const common::TServiceArgs Args = common::ParseServiceArgs(AArgs, {"--config-dir"});
  TCommandLine Line;
  Line.Headless = Args.Headless;
  Line.ShowHelp = Args.ShowHelp;
  Line.ShowVersion = Args.ShowVersion;
  for (const std::string& Parameter : Args.Rest) {
    // Only the first leftover parameter may be the instance. The check compares addresses, not
    // text, so "p1 p1" is refused just like "p1 p2".
    if (&Parameter != &Args.Rest.front()) throw common::EUsageError("Невірний параметр \"" + Parameter + "\"");
    Line.Instance = InstanceOf(Parameter);
  }
  const auto Folder = [&](std::string_view AOption, std::filesystem::path ADefault) {
    const auto Given = Args.Folders.find(AOption);
    return Given != Args.Folders.end() ? Given->second : ADefault;
  };
  Line.ConfigDir = Folder("--config-dir", platform::XdgConfigHome() / "Tolvane");
  Line.LogDir = Folder("--log-dir", platform::XdgStateHome() / "Tolvane" / "Logs");
  return Line;
}

}  // namespace payment::app
