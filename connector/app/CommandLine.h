#pragma once
// The connector's command line: our own "--" options first, then the established first argument
// ("debug" for test mode, "AUTO_HIDE").

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rivonex::app {

struct TCommandLine {
  bool Headless = false;
  bool ShowHelp = false;
  bool ShowVersion = false;
  bool TestMode = false;
  bool AutoHide = false;
  std::filesystem::path DataDir;
  std::filesystem::path LogDir;
};

// Raises common::EUsageError for an unknown option or a missing folder.
TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs);

// Folders used when the command line names none: the machine-wide data folder + "Rivonex_R"
// ("Rivonex" in test mode) and the user's state folder + "Rivonex/Logs".
std::filesystem::path DefaultDataDir(bool ATestMode);
std::filesystem::path DefaultLogDir();

// The local API's port as the data folder's config.ini gives it (LOCAL_PORT; 8001, or 8000 in test
// mode, when missing or no number), read without the store, before anything touches the database.
int ConfiguredPort(const std::filesystem::path& ADataDir, bool ATestMode);

extern const char* const kUsage;

}  // namespace rivonex::app
