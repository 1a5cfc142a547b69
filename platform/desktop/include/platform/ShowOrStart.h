#pragma once
// Bringing a sibling program to the front: ask the running copy to show its window, or start one.

#include <chrono>
#include <filesystem>
#include <string_view>

namespace platform {

enum class TShowOutcome { soShown, soStarted };

// Sends a show request to the program ATargetWord of this user (ShowRequest, waiting AWait); when
// no copy answers, starts AExecutable detached (StartDetached). A copy that runs but cannot be
// reached is started again and then refuses itself at its single-instance lock. Raises
// std::system_error when the program has to be started and cannot be. Blocks for AWait.
TShowOutcome ShowOrStart(std::string_view ATargetWord, const std::filesystem::path& AExecutable,
                         std::chrono::milliseconds AWait = std::chrono::milliseconds(1000));

}  // namespace platform
