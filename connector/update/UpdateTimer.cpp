/*
 * Runs the automatic update check on its own thread, sleeping on the process clock between checks
 * until the destructor's stop request wakes the sleep and ends the loop.
 */
#include "connector/update/UpdateTimer.h"

#include "common/Log.h"
#include "common/ProcessContext.h"
#include "connector/store/TParam.h"
#include "connector/update/UpdatePlanner.h"
#include "connector/update/Updater.h"

namespace rivonex::update {

using namespace common;
namespace TParam = store::TParam;

// FThread is declared last, so the folder, memo and stop signal are built before Run can use them.
TUpdateTimer::TUpdateTimer(std::filesystem::path AProgramFolder, TMemo AMemo)
    : FProgramFolder(std::move(AProgramFolder)), FMemo(std::move(AMemo)), FThread([this] { Run(); }) {}

TUpdateTimer::~TUpdateTimer() {
  FStop.Request();
  FThread.join();
}

void TUpdateTimer::Run() {
  std::chrono::seconds Wait(TParam::GetUpdateFirstCheckDelay());
  while (Process().Clock().Sleep(Wait, &FStop)) {
    // The period is read again on each pass, so a changed setting applies from the next wait; a
    // skipped tick still waits the full period.
    Wait = std::chrono::seconds(TParam::GetUpdateCheckPeriod());
    try {
      if (!TParam::GetAutoUpdate() || !UpdateTickAllowed(Now())) continue;
      const TUpdateCheck Check = CheckForUpdate({"CheckNewVersion: ", FProgramFolder, nullptr});
      if (FMemo && !Check.Memo.empty()) FMemo(Check.Memo);
      if (Check.Restart) RequestRestart();
    } catch (const std::exception& E) {
      Log("", std::string("CheckNewVersion: ") + E.what(), tmError);
    }
  }
}

}  // namespace rivonex::update
