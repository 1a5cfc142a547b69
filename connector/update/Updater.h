#pragma once
// The update from the maker's download service: the package for this version, when the service has
// a newer one, is a signed archive of the programs; the installed ones among quedrin, tolvane and
// rivonex are replaced, and when rivonex was, the connector restarts after its orderly shut-down.
// The automatic check ("CheckNewVersion: ") and the one the operator asks for ("CheckNewInst: ")
// send the same query; the operator's asks before installing.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rivonex::update {

enum class TUpdateResult {
  urNoUpdate,   // the service has nothing newer
  urRefused,    // not confirmed, refused (the reason in the memo) or the service failed
  urInstalled,  // installed; rivonex restarts when it was among the files
};

struct TUpdateCheck {
  TUpdateResult Result = TUpdateResult::urNoUpdate;
  // What the window writes into its memo; every line is also logged.
  std::vector<std::string> Memo;
  // The connector was replaced: it restarts after the orderly shut-down.
  bool Restart = false;
};

struct TUpdateRequest {
  // "CheckNewVersion: " or "CheckNewInst: ": the prefix of its failures.
  std::string Prefix;
  // The folder of the installed programs.
  std::filesystem::path ProgramFolder;
  // Asked before installing ("Доступна нова версія. Встановити?"); none installs at once.
  std::function<bool(const std::string& AQuestion)> Confirm;
};

// Runs on the installed process context (its engine's cloud client, the store's settings).
TUpdateCheck CheckForUpdate(const TUpdateRequest& ARequest);

// Asks the program to restart: sets the engine's restart flag and starts the orderly shut-down as
// SIGTERM does.
void RequestRestart();

}  // namespace rivonex::update
