/*
 * Daily log writer. Callers format a line and queue it under FQueueLock, and a thread started by
 * the constructor wakes on the first queued line, or every second, to call Flush. Flush, under
 * FFileLock, removes expired daily files once per date, then writes their notes and the batch
 * through WriteCapped, which stops for good at the size cap after one warning line. Log reads
 * FFull without a lock to stop queuing. The destructor stops the thread, which flushes the rest
 * before the file is closed.
 */
#include "common/Log.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <stdexcept>

#include "common/DateTime.h"
#include "common/LogMask.h"
#include "common/ProcessContext.h"

namespace common {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::local_days;

namespace {

// Drops a partial UTF-8 sequence at the start of a cut.
std::string_view SkipContinuationBytes(std::string_view AText) {
  size_t I = 0;
  while (I < AText.size() && I < 3 && (static_cast<unsigned char>(AText[I]) & 0xC0) == 0x80) ++I;
  return AText.substr(I);
}

// "512", or "0.5" for half a megabyte.
std::string MegabytesText(std::uintmax_t ABytes) {
  char Buffer[32];
  // Six significant digits in general form: 512 MiB gives 512, and 524288 bytes gives 0.5.
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, double(ABytes) / double(kLogMegabyte),
                                    std::chars_format::general, 6);
  return std::string(Buffer, Result.ptr);
}

// The date in the name <APrefix>yyyymmdd.log, or none for any other name.
std::optional<local_days> DailyFileDate(std::string_view AName, std::string_view APrefix) {
  constexpr std::string_view kExtension = ".log";
  // With prefix tv_, only names of 3 + 8 + 4 = 15 characters pass.
  if (AName.size() != APrefix.size() + 8 + kExtension.size() || !AName.starts_with(APrefix) ||
      !AName.ends_with(kExtension))
    return std::nullopt;
  const std::string_view Digits = AName.substr(APrefix.size(), 8);
  if (!std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; })) return std::nullopt;
  const auto Number = [Digits](size_t AFrom, size_t ACount) {
    int Value = 0;
    for (char C : Digits.substr(AFrom, ACount)) Value = Value * 10 + (C - '0');
    return Value;
  };
  const std::chrono::year_month_day Date{std::chrono::year(Number(0, 4)),
                                         std::chrono::month(static_cast<unsigned>(Number(4, 2))),
                                         std::chrono::day(static_cast<unsigned>(Number(6, 2)))};
  // Digit runs that are no calendar date, such as a month of 13, are not taken for daily files.
  if (!Date.ok()) return std::nullopt;
  return local_days(Date);
}

// The last ACount bytes of the file (fewer when it is shorter).
std::string FileTail(const fs::path& AFile, std::uintmax_t ASize, size_t ACount) {
  const size_t Count = static_cast<size_t>(std::min<std::uintmax_t>(ASize, ACount));
  std::string Text(Count, '\0');
  std::ifstream File(AFile, std::ios::binary);
  File.seekg(std::streamoff(ASize - Count));
  File.read(Text.data(), std::streamsize(Count));
  // A short read leaves a shorter text, which then never matches the notice.
  Text.resize(static_cast<size_t>(std::max<std::streamsize>(File.gcount(), 0)));
  return Text;
}

}  // namespace

void Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg) {
  if (TLoggerThread* Writer = Process().Log()) Writer->Log(AFPNum, AMessage, ATypeMsg);
}

TLoggerThread::TLoggerThread(const TClock& AClock, const fs::path& ALogDir, std::string_view AFilePrefix,
                             TLogOptions AOptions)
    : FClock(AClock), FOptions(AOptions), FFilePrefix(AFilePrefix) {
  fs::create_directories(ALogDir);
  // The name is fixed here, so lines written after midnight stay in this file while removal
  // follows the current date.
  FFileName = fs::absolute(ALogDir / (FFilePrefix + FormatDateTime("yyyymmdd", FClock.Now()) + ".log"));
  FFileStream = std::fopen(FFileName.c_str(), "ab");
  if (!FFileStream) throw std::runtime_error("Неможливо відкрити лог " + FFileName.string());
  std::error_code Error;
  FFileSize = fs::file_size(FFileName, Error);
  if (Error) FFileSize = 0;
  // A restart on the day the cap was reached keeps the file closed (and does not repeat the notice).
  const std::string NoticeEnd = "WARNING_:" + DropNotice() + "\r\n";
  // Only the stamp-free end of the line is compared. The notice names the cap, so a file closed
  // under another MaxFileBytes is written to again.
  FFull = FFileSize >= NoticeEnd.size() && FileTail(FFileName, FFileSize, NoticeEnd.size()) == NoticeEnd;
  // This records today in FCleanedDay, so the thread's first Flush does not scan the folder again.
  Flush();  // the start's removal of old files
  FThread = std::thread([this] { Execute(); });
}

TLoggerThread::~TLoggerThread() {
  {
    std::lock_guard Guard(FQueueLock);
    // Set under the lock so the thread's wait predicate cannot miss it between its check and its
    // sleep.
    FTerminated = true;
  }
  FLogEvent.notify_one();
  // Joined before fclose, so the thread's last Flush still writes to an open stream.
  FThread.join();
  std::fclose(FFileStream);
}

std::string TLoggerThread::FormatLine(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg) const {
  std::string Line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", FClock.Now());
  Line += ' ';
  Line += TypeMessageText(ATypeMsg);
  Line += '_';
  AppendLogEscaped(Line, AFPNum);
  Line += ':';
  AppendLogEscaped(Line, MaskLogMessage(AMessage));
  Line += "\r\n";
  return Line;
}

std::string TLoggerThread::DropNotice() const {
  return "Лог досяг межі " + MegabytesText(FOptions.MaxFileBytes) + " МБ, подальші записи відкинуто";
}

void TLoggerThread::Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg) {
  // The relaxed read may let a line through just after the cap is reached; WriteCapped then drops
  // it.
  if (ATypeMsg < tmDebug || FFull.load(std::memory_order_relaxed)) return;
  std::string Line = FormatLine(AFPNum, AMessage, ATypeMsg);
  bool WasEmpty = false;
  {
    std::lock_guard Guard(FQueueLock);
    WasEmpty = FLogQueue.empty();
    FLogQueue.push_back(std::move(Line));
  }
  // The writer wakes for the first line of a batch; it takes the later ones with it.
  if (WasEmpty) FLogEvent.notify_one();
}

void TLoggerThread::Execute() {
  std::unique_lock Guard(FQueueLock);
  while (!FTerminated) {
    // Flush runs after every wake, even with an empty queue, so removal after a date change
    // happens within a second. The queue lock is released meanwhile so callers can keep queuing.
    FLogEvent.wait_for(Guard, std::chrono::milliseconds(1000), [this] { return FTerminated || !FLogQueue.empty(); });
    Guard.unlock();
    Flush();
    Guard.lock();
  }
  Guard.unlock();
  Flush();
}

void TLoggerThread::Flush() {
  // The file first: two flushing threads write their batches in the order they took them.
  std::lock_guard FileGuard(FFileLock);
  std::vector<std::string> Batch;
  RemoveOldFiles(Batch);
  {
    std::lock_guard Guard(FQueueLock);
    if (Batch.empty()) {
      Batch.swap(FLogQueue);
    } else {
      // Removal notes go first, ahead of lines queued before them.
      std::move(FLogQueue.begin(), FLogQueue.end(), std::back_inserter(Batch));
      FLogQueue.clear();
    }
  }
  if (Batch.empty()) return;
  for (const std::string& Line : Batch) WriteCapped(Line);
  std::fflush(FFileStream);
}

void TLoggerThread::WriteCapped(const std::string& ALine) {
  if (FFull) return;
  const std::string* Line = &ALine;
  std::string Notice;
  if (FFileSize + ALine.size() > FOptions.MaxFileBytes) {
    FFull = true;
    Notice = FormatLine("", DropNotice(), tmWarning);
    Line = &Notice;
  }
  FFileSize += std::fwrite(Line->data(), 1, Line->size(), FFileStream);
}

void TLoggerThread::RemoveOldFiles(std::vector<std::string>& ANotes) {
  const local_days Today = std::chrono::floor<days>(FClock.Now());
  if (FCleanedDay == Today) return;
  FCleanedDay = Today;
  // The date is still recorded, so the folder is not looked at again until the date changes.
  if (FOptions.KeepDays < 1) return;
  std::vector<fs::path> Old;
  std::error_code Error;
  for (fs::directory_iterator It(FFileName.parent_path(), Error), End; !Error && It != End; It.increment(Error)) {
    const fs::path Name = It->path().filename();
    const std::optional<local_days> Day = DailyFileDate(Name.string(), FFilePrefix);
    std::error_code TypeError;
    // Example with KeepDays 30: a file dated 31 days back is removed, and one dated 30 days back
    // is kept. The writer's own file is skipped by name, since its date grows old during a long
    // run.
    if (Day && Today - *Day > days(FOptions.KeepDays) && Name != FFileName.filename() && It->is_regular_file(TypeError))
      Old.push_back(It->path());
  }
  // Sorted so the notes follow the files' name order, which is their date order.
  std::sort(Old.begin(), Old.end());
  for (const fs::path& File : Old) {
    std::error_code RemoveError;
    fs::remove(File, RemoveError);
    ANotes.push_back(RemoveError ? FormatLine("", "Не вдалося видалити старий лог " + File.filename().string() + ": " +
                                                      RemoveError.message(),
                                              tmWarning)
                                 : FormatLine("", "Видалено старий лог " + File.filename().string() + " (старший за " +
                                                      std::to_string(FOptions.KeepDays) + " днів)",
                                              tmInfo));
  }
}

std::string TLoggerThread::GetData() {
  std::lock_guard FileGuard(FFileLock);
  std::ifstream File(FFileName, std::ios::binary);
  File.seekg(0, std::ios::end);
  const std::streamoff Size = File.tellg();
  // Example: a 7 MiB file is read from its 2 MiB offset.
  const std::streamoff Start = Size > std::streamoff(kLogTailBytes) ? Size - std::streamoff(kLogTailBytes) : 0;
  File.seekg(Start);
  std::string Text(static_cast<size_t>(Size - Start), '\0');
  File.read(Text.data(), std::streamsize(Text.size()));
  if (Start == 0) return Text;
  // The cut can fall inside a multi-byte character; its leftover bytes are dropped before the
  // heading is put in front.
  return "Початок лога в файлі " + FFileName.string() + "\r\n........." + std::string(SkipContinuationBytes(Text));
}

}  // namespace common
