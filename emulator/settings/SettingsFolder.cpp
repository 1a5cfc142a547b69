/*
 * Makes the per-user settings folder ready: it creates the folder and, on a user's first start,
 * seeds it with the machine-wide config.ini found under the XDG data home. Only a failure to
 * create the folder comes back as a message. A copy that fails becomes a log warning and the
 * result is still nullopt.
 */
#include "emulator/settings/SettingsFolder.h"

#include <system_error>

#include "common/Log.h"
#include "emulator/settings/TSettings.h"
#include "platform/DesktopNames.h"
#include "platform/XdgFolders.h"

namespace quedrin {

std::filesystem::path AllUsersSettingsFolder() { return platform::XdgDataHome() / platform::kQuedrinWord; }

std::optional<std::string> PrepareSettingsFolder(const std::filesystem::path& AFolder,
                                                 const std::filesystem::path& AAllUsersFolder) {
  std::error_code Error;
  std::filesystem::create_directories(AFolder, Error);
  // The is_directory check also catches a path that exists but is not a folder.
  if (Error || !std::filesystem::is_directory(AFolder, Error))
    return "Не вдалося створити папку \"" + AFolder.string() + "\"";
  const std::filesystem::path Own = SettingsFileName(AFolder);
  const std::filesystem::path Shared = SettingsFileName(AAllUsersFolder);
  // An existing own file, or no shared file, leaves nothing to copy, and both count as success.
  if (std::filesystem::exists(Own, Error) || !std::filesystem::exists(Shared, Error)) return std::nullopt;
  // skip_existing: a file that appeared meanwhile is the user's own and stays.
  std::filesystem::copy_file(Shared, Own, std::filesystem::copy_options::skip_existing, Error);
  if (Error)
    common::Log("", "Не вдалося скопіювати \"" + Shared.string() + "\": " + Error.message(), common::tmWarning);
  return std::nullopt;
}

}  // namespace quedrin
