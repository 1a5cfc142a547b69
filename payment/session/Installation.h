#pragma once
// What the payment service does once at every start, window or not: the API address and the
// installation's identifier in the log, the settings folder made, a first identifier created.
#include <optional>
#include <string>

namespace payment {

class TSettings;

// Logs "URL: ..." for the instance's port, makes sure the settings folder exists, creates APP_ID
// (a new GUID, braced, upper case) when it is empty and logs "GUID: ...". Returns the message to
// show when the folder cannot be made ("Не вдалося створити папку ..."); the program goes on.
std::optional<std::string> PrepareInstallation(TSettings& ASettings);

}  // namespace payment
