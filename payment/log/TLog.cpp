/*
 * Writes the payment log. Each message is stamped with the clock's time and masked before the lock
 * is taken, then under one mutex it goes to the line output and, while the switch is on, to the
 * day's file. The path-taking Log writes to the given file only. The setters change the outputs
 * under the same mutex.
 */
#include "payment/log/TLog.h"

#include <fstream>

#include "common/DateTime.h"
#include "common/LogMask.h"

namespace payment {

TLog::TLog(const common::TClock& AClock, std::filesystem::path ALogDir) : FClock(AClock), FLogDir(std::move(ALogDir)) {}

std::string TLog::Stamped(std::string_view AMessage) const {
  // The time comes from FClock, so a test clock decides both the stamp and the day file.
  return common::FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", FClock.Now()) + " " + common::MaskLogMessage(AMessage);
}

std::filesystem::path TLog::DayFile() const {
  return FLogDir / ("tv_" + common::FormatDateTime("yyyymmdd", FClock.Now()) + ".log");
}

void TLog::Append(const std::filesystem::path& AFile, const std::string& ALine) {
  std::string Escaped;
  common::AppendLogEscaped(Escaped, ALine);
  // The line end is added after escaping so that it stays a real line end while the message's own
  // control characters are escaped.
  Escaped += "\r\n";
  std::error_code Ignored;
  // Errors are ignored; if the folder cannot be made, opening the stream fails and the line is
  // lost.
  std::filesystem::create_directories(AFile.parent_path(), Ignored);
  std::ofstream(AFile, std::ios::binary | std::ios::app) << Escaped;
}

void TLog::Log(std::string_view AMessage) {
  // Stamping happens before the lock so that masking and formatting do not hold other threads.
  const std::string Line = Stamped(AMessage);
  std::lock_guard Guard(FLock);
  if (FOutput) FOutput(Line);
  // DayFile is computed for every line, so lines logged after midnight go to the next day's file.
  if (FSaveToFile) Append(DayFile(), Line);
}

void TLog::Log(const std::filesystem::path& AFile, std::string_view AMessage) {
  const std::string Line = Stamped(AMessage);
  std::lock_guard Guard(FLock);
  Append(AFile, Line);
}

void TLog::SetLineOutput(TLineOutput AOutput) {
  std::lock_guard Guard(FLock);
  FOutput = std::move(AOutput);
}

void TLog::SetSaveToFile(bool AOn) {
  std::lock_guard Guard(FLock);
  FSaveToFile = AOn;
}

}  // namespace payment
