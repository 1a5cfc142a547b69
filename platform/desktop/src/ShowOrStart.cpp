/*
 * Asks a running copy to show itself, and starts the executable detached only when no answer
 * arrives within the wait.
 */
#include "platform/ShowOrStart.h"

#include "platform/DetachedProcess.h"
#include "platform/ShowChannel.h"

namespace platform {

TShowOutcome ShowOrStart(std::string_view ATargetWord, const std::filesystem::path& AExecutable,
                         std::chrono::milliseconds AWait) {
  if (ShowRequest(ATargetWord, AWait)) return TShowOutcome::soShown;
  StartDetached(AExecutable);
  return TShowOutcome::soStarted;
}

}  // namespace platform
