#pragma once
// The payment service's log: one process-wide log with two outputs, the window's log list (or
// standard output without a window) and, while switched on, the day's file "tv_yyyymmdd.log" in
// the log folder. A line is the local time "dd.mm.yyyy hh:nn:ss.zzz", a blank and the message,
// with secrets masked; in the file every control character is escaped so that one message is one
// line. Safe from any thread; a line that cannot be written to the file is lost silently.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/Clock.h"

namespace payment {

class TLog {
public:
  // Called with every line (without a line end) on the thread that logged it.
  using TLineOutput = std::function<void(const std::string& ALine)>;

  // AClock must outlive the log.
  TLog(const common::TClock& AClock, std::filesystem::path ALogDir);

  void Log(std::string_view AMessage);
  // One line to AFile only (created when missing), whatever the file switch says.
  void Log(const std::filesystem::path& AFile, std::string_view AMessage);

  // The window's list (or standard output); an empty function removes it.
  void SetLineOutput(TLineOutput AOutput);
  void SetSaveToFile(bool AOn);
  // The file a line logged now goes to while the file output is on.
  std::filesystem::path DayFile() const;

private:
  std::string Stamped(std::string_view AMessage) const;
  void Append(const std::filesystem::path& AFile, const std::string& ALine);

  const common::TClock& FClock;
  const std::filesystem::path FLogDir;
  std::mutex FLock;  // the outputs and every file write
  TLineOutput FOutput;
  bool FSaveToFile = false;
};

}  // namespace payment
