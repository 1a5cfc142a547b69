/*
 * Turns the program's arguments into a TCommandLine. The shared service parser picks out the
 * common switches and the folder options. Any argument it leaves over is refused. Each folder that
 * is not given falls back to its XDG default.
 */
#include "emulator/app/CommandLine.h"

#include "common/service/ServiceMain.h"
#include "platform/XdgFolders.h"

namespace quedrin::app {

const char* const kUsage =
    "usage: quedrin [--headless] [--config-dir DIR] [--log-dir DIR]\n"
    "  --headless       no window: opens the COM_PORT of config.ini at start\n"
    "  --config-dir DIR settings folder (default $XDG_CONFIG_HOME/Quedrin)\n"
    "  --log-dir DIR    folder of the qd_yyyymmdd.log files (default $XDG_STATE_HOME/Quedrin/Logs)\n"
    "  --help, --version\n";

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs) {
  // Whatever the shared parser does not take ends up in Rest, and the usage error names only the
  // first of these leftovers.
  const common::TServiceArgs Args = common::ParseServiceArgs(AArgs, {"--config-dir"});
  if (!Args.Rest.empty()) throw common::EUsageError("Невірний параметр \"" + Args.Rest.front() + "\"");
  TCommandLine Line;
  Line.Headless = Args.Headless;
  Line.ShowHelp = Args.ShowHelp;
  Line.ShowVersion = Args.ShowVersion;
  // A folder given on the command line wins over ADefault; the default path is built even when it
  // is not used.
  const auto Folder = [&](std::string_view AOption, std::filesystem::path ADefault) {
    const auto Given = Args.Folders.find(AOption);
    return Given != Args.Folders.end() ? Given->second : ADefault;
  };
  Line.ConfigDir = Folder("--config-dir", platform::XdgConfigHome() / "Quedrin");
  Line.LogDir = Folder("--log-dir", platform::XdgStateHome() / "Quedrin" / "Logs");
  return Line;
}

}  // namespace quedrin::app
