#pragma once
// A program's daily log. Callers only queue a finished line; one background thread appends the
// queue to the file, so request threads never wait on the disk. Secrets and bulky payloads are
// masked in every line (LogMask.h), and every control character of the register number and the
// message is escaped (AppendLogEscaped), so one call is always exactly one line of the file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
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

// The megabyte of LOG_MAX_FILE_MB.
inline constexpr std::uintmax_t kLogMegabyte = 1024 * 1024;

// The limits of a program's logs (the connector reads them from config.ini: LOG_MAX_FILE_MB,
// LOG_KEEP_DAYS).
struct TLogOptions {
  // The cap of the log file. A line that would take the file past it is dropped, and so is every
  // later one; the first dropped line is replaced by one warning "Лог досяг межі <N> МБ, подальші
  // записи відкинуто" (which may pass the cap by its own length). A file that already ends with
  // that warning for the same cap stays closed to new lines after a restart.
  std::uintmax_t MaxFileBytes = 512 * kLogMegabyte;
  // Daily files of the writer's prefix (<prefix>yyyymmdd.log, nothing else) in the log folder whose
  // name is dated more than KeepDays days before today are removed at start and whenever the
  // clock's date changes; the writer's own file is never removed. Less than 1 removes nothing.
  int KeepDays = 30;
};

class TLoggerThread {
public:
  // Opens (or creates) ALogDir/<AFilePrefix>yyyymmdd.log, named by the clock's date at start for
  // the whole run ("tv_" and "qd_" are the payment service's and the printer emulator's prefixes),
  // and removes the folder's old files (see TLogOptions). Line stamps and the removal's dates read
  // AClock, which must outlive the writer.
  TLoggerThread(const TClock& AClock, const std::filesystem::path& ALogDir, std::string_view AFilePrefix = "",
                TLogOptions AOptions = {});
  // Writes what is still queued, then stops.
  ~TLoggerThread();
  TLoggerThread(const TLoggerThread&) = delete;
  TLoggerThread& operator=(const TLoggerThread&) = delete;

  void Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg);
  // The last 5 MiB of the file, with a heading when the file is longer.
  std::string GetData();
  const std::filesystem::path& FileName() const { return FFileName; }
  // Removes old files when the clock's date changed since the last removal, then writes the queue
  // now (the thread does both on its own within a second).
  void Flush();

private:
  void Execute();
  std::string FormatLine(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg) const;
  std::string DropNotice() const;
  // The next two: with FFileLock held.
  void RemoveOldFiles(std::vector<std::string>& ANotes);
  void WriteCapped(const std::string& ALine);

  const TClock& FClock;
  const TLogOptions FOptions;
  const std::string FFilePrefix;
  std::filesystem::path FFileName;
  std::FILE* FFileStream = nullptr;
  std::mutex FFileLock;
  std::uintmax_t FFileSize = 0;
  // The cap was reached: lines are no longer queued.
  std::atomic<bool> FFull{false};
  // The date of the last removal of old files.
  std::optional<std::chrono::local_days> FCleanedDay;

  std::mutex FQueueLock;
  std::condition_variable FLogEvent;
  std::vector<std::string> FLogQueue;
  bool FTerminated = false;

  std::thread FThread;
};

}  // namespace common
