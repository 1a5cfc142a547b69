#pragma once
// The connector's daily log. Callers only queue a finished line; one background thread appends
// the queue to the file, so request threads never wait on the disk.

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/ConstU.h"

namespace common {

// Queues one line with the process's log writer; does nothing when no writer exists.
void Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg);

// Upper bound of the log tail that GetData returns.
inline constexpr std::uintmax_t kLogTailBytes = 5 * 1024 * 1024;

class TLoggerThread {
public:
  // Opens (or creates) ALogDir/yyyymmdd.log, named by today's date for the whole run, and becomes
  // the process's log writer.
  explicit TLoggerThread(const std::filesystem::path& ALogDir);
  // Writes what is still queued, then stops.
  ~TLoggerThread();
  TLoggerThread(const TLoggerThread&) = delete;
  TLoggerThread& operator=(const TLoggerThread&) = delete;

  void Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg);
  // The last 5 MiB of the file, with a heading when the file is longer.
  std::string GetData();
  const std::filesystem::path& FileName() const { return FFileName; }
  // Writes the queue now (the thread does this on its own within a second).
  void Flush();

private:
  void Execute();

  std::filesystem::path FFileName;
  std::FILE* FFileStream = nullptr;
  std::mutex FFileLock;

  std::mutex FQueueLock;
  std::condition_variable FLogEvent;
  std::vector<std::string> FLogQueue;
  bool FTerminated = false;

  std::thread FThread;
};

}  // namespace common
