/*
 * Runs one update check: download, optional confirmation, verification, then replacement of the
 * two siblings and finally the connector. Each outcome carries memo lines that are also logged. A
 * refused archive leaves the installed files untouched, and Restart is set only when the connector
 * was replaced.
 */
#include "connector/update/Updater.h"

#include <signal.h>
#include <unistd.h>

#include "common/HttpClient.h"
#include "common/Log.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/store/TParam.h"
#include "connector/update/FileReplacement.h"
#include "connector/update/UpdateArchive.h"

namespace rivonex::update {

using namespace common;
namespace TParam = store::TParam;

namespace {

// The programs an update replaces, in this order; the connector last.
constexpr const char* kSiblings[] = {"quedrin", "tolvane"};
constexpr const char* kConnector = "rivonex";

TUpdateCheck Outcome(TUpdateResult AResult, std::vector<std::string> AMemo, TTypeMessage ALevel = tmInfo) {
  for (const std::string& Line : AMemo) Log("", Line, ALevel);
  // Restart is always false here; only CheckForUpdate sets it after replacing the connector.
  return {AResult, std::move(AMemo), false};
}

std::string UpdateQuery() {
  const engine::TCloudClient& Cloud = Context().Engine().Cloud();
  return "version=" + UrlEncode(Cloud.Identity().Version) + "&update=1&session_id=" + UrlEncode(Cloud.Identity().SessionId);
}

}  // namespace

TUpdateCheck CheckForUpdate(const TUpdateRequest& ARequest) {
  std::optional<std::string> Package;
  try {
    Package = Context().Engine().Cloud().DownloadUpdate(UpdateQuery());
  } catch (const std::exception& E) {
    return Outcome(TUpdateResult::urRefused, {ARequest.Prefix + E.what()}, tmWarning);
  }
  // With no package the memo is empty, so nothing is logged despite the debug level.
  if (!Package) return Outcome(TUpdateResult::urNoUpdate, {}, tmDebug);
  if (ARequest.Confirm && !ARequest.Confirm("Доступна нова версія. Встановити?"))
    return Outcome(TUpdateResult::urRefused, {});
  // The notice is logged before verification, so a refused archive yields two memo lines with the
  // reason last.
  TUpdateCheck Check = Outcome(TUpdateResult::urInstalled, {"Доступна нова версія. Буде виконано оновлення програми"});
  TRefusable<TUpdateArchive> Archive = TUpdateArchive::Open(*Package, TParam::ReadConfig("UPDATE_PUBLIC_KEY", ""));
  if (const TRefusal* Refusal = std::get_if<TRefusal>(&Archive)) {
    Check.Result = TUpdateResult::urRefused;
    Check.Memo.push_back(ARequest.Prefix + Refusal->Message);
    Log("", Check.Memo.back(), tmWarning);
    return Check;
  }
  const TUpdateArchive& Verified = std::get<TUpdateArchive>(Archive);
  // Sibling results are ignored: a sibling that is not installed or fails to be replaced stops
  // neither the others nor the connector.
  for (const char* Sibling : kSiblings) ReplaceFileFromZip(Verified, Sibling, ARequest.ProgramFolder);
  Check.Restart = ReplaceFileFromZip(Verified, kConnector, ARequest.ProgramFolder);
  if (Check.Restart) {
    Check.Memo.emplace_back("Буде виконано перезавантаження Rivonex");
    Log("", Check.Memo.back(), tmInfo);
  }
  return Check;
}

void RequestRestart() {
  // The flag is set before SIGTERM, so it is already set when the shut-down starts.
  Context().Engine().Flags().RestartAfterStop = true;
  kill(getpid(), SIGTERM);
}

}  // namespace rivonex::update
