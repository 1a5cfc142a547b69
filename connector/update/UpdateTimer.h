#pragma once
// The automatic update's timer: the first check UPDATE_FIRST_CHECK_DELAY seconds after start
// (default 120), then every UPDATE_CHECK_PERIOD seconds (default 3600), on the process clock, while
// AUTO_UPDATE is on and the planner allows the hour. An update that replaced the connector
// restarts it.

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"

namespace rivonex::update {

class TUpdateTimer {
public:
  using TMemo = std::function<void(const std::vector<std::string>& ALines)>;

  // AMemo receives what the window shows (on the timer's thread); may be empty.
  TUpdateTimer(std::filesystem::path AProgramFolder, TMemo AMemo);
  ~TUpdateTimer();
  TUpdateTimer(const TUpdateTimer&) = delete;
  TUpdateTimer& operator=(const TUpdateTimer&) = delete;

private:
  void Run();

  const std::filesystem::path FProgramFolder;
  const TMemo FMemo;
  common::TStopSignal FStop;
  std::thread FThread;
};

}  // namespace rivonex::update
