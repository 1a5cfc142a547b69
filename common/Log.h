#pragma once
// A program's daily log. Callers only queue a finished line; one background thread appends the
// queue to the file, so request threads never wait on the disk. Secrets and bulky payloads are
// masked in every line (LogMask.h).

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "common/ConstU.h"

namespace common {

// Queues one line with the process context's log writer; does nothing when it has none.
void Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg);

// Upper bound of the log tail that GetData returns.
inline constexpr std::uintmax_t kLogTailBytes = 5 * 1024 * 1024;

class TLoggerThread {
public:
  // Opens (or creates) ALogDir/<AFilePrefix>yyyymmdd.log, named by the clock's date at start for
  // the whole run ("tv_" and "qd_" are the payment service's and the printer emulator's prefixes).
  // Line stamps read AClock, which must outlive the writer.
  TLoggerThread(const TClock& AClock, const std::filesystem::path& ALogDir, std::string_view AFilePrefix = "");
  // Writes what is still queued, then stops.
  ~TLoggerThread();
  TLoggerThread(const TLoggerThread&) = delete;
  TLoggerThread& operator=(const TLoggerThread&) = delete;

  void Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg);
  // The last 5 MiB of the file, with a heading when the file is longer.
  std::string GetData();
  const std::filesystem::path& FileName() const { return FFileName; }
  // Writes the queue now (the thread does this on its own within a second); on return every line
  // queued before the call is in the file.
  void Flush();

private:
  void Execute();

  const TClock& FClock;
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
