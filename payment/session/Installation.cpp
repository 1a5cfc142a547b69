/*
 * Runs the start-up steps in a fixed order and never stops on a failure. The address lines are
 * logged first. A folder that cannot be made only sets the returned message, and the identifier
 * step still runs afterwards.
 */
#include "payment/session/Installation.h"

#include <filesystem>

#include "common/Encoding.h"
#include "payment/context/Context.h"
#include "payment/settings/TSettings.h"

namespace payment {

std::optional<std::string> PrepareInstallation(TSettings& ASettings) {
  const std::string Port = std::to_string(ASettings.ApiPort());
  Log("URL: http://localhost:" + Port + " або URL: http://localhost:" + Port + "/" + "api/v1/");
  std::optional<std::string> Problem;
  std::error_code Error;
  std::filesystem::create_directories(ASettings.Folder(), Error);
  if (Error || !std::filesystem::is_directory(ASettings.Folder()))
    Problem = "Не вдалося створити папку \"" + ASettings.Folder().string() + "\"";
  try {
    // A throwing write is only logged, so the GUID line below logs whatever AppId then reads,
    // possibly still empty.
    if (ASettings.AppId().empty()) ASettings.SetAppId(common::NewGuidText());
  } catch (const std::exception& E) {
    Log(E.what());
  }
  Log("GUID: " + ASettings.AppId() + "\n");
  return Problem;
}

}  // namespace payment
