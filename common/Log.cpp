#include "common/Log.h"

#include <fstream>
#include <stdexcept>

#include "common/DateTime.h"
#include "common/LogMask.h"
#include "common/ProcessContext.h"

namespace common {

namespace {

// Drops a partial UTF-8 sequence at the start of a cut.
std::string_view SkipContinuationBytes(std::string_view AText) {
  size_t I = 0;
  while (I < AText.size() && I < 3 && (static_cast<unsigned char>(AText[I]) & 0xC0) == 0x80) ++I;
  return AText.substr(I);
}

}  // namespace

void Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg) {
  if (TLoggerThread* Writer = Process().Log()) Writer->Log(AFPNum, AMessage, ATypeMsg);
}

TLoggerThread::TLoggerThread(const TClock& AClock, const std::filesystem::path& ALogDir, std::string_view AFilePrefix)
    : FClock(AClock) {
  std::filesystem::create_directories(ALogDir);
  FFileName = std::filesystem::absolute(ALogDir /
                                        (std::string(AFilePrefix) + FormatDateTime("yyyymmdd", FClock.Now()) + ".log"));
  FFileStream = std::fopen(FFileName.c_str(), "ab");
  if (!FFileStream) throw std::runtime_error("Неможливо відкрити лог " + FFileName.string());
  FThread = std::thread([this] { Execute(); });
}

TLoggerThread::~TLoggerThread() {
  {
    std::lock_guard Guard(FQueueLock);
    FTerminated = true;
  }
  FLogEvent.notify_one();
  FThread.join();
  std::fclose(FFileStream);
}

void TLoggerThread::Log(std::string_view AFPNum, std::string_view AMessage, TTypeMessage ATypeMsg) {
  if (ATypeMsg < tmDebug) return;
  std::string Line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", FClock.Now());
  Line += ' ';
  Line += TypeMessageText(ATypeMsg);
  Line += '_';
  Line += AFPNum;
  Line += ':';
  Line += MaskLogMessage(AMessage);
  Line += "\r\n";
  {
    std::lock_guard Guard(FQueueLock);
    FLogQueue.push_back(std::move(Line));
  }
  FLogEvent.notify_one();
}

void TLoggerThread::Execute() {
  std::unique_lock Guard(FQueueLock);
  while (!FTerminated) {
    FLogEvent.wait_for(Guard, std::chrono::milliseconds(1000), [this] { return FTerminated || !FLogQueue.empty(); });
    Guard.unlock();
    Flush();
    Guard.lock();
  }
  Guard.unlock();
  Flush();
}

void TLoggerThread::Flush() {
  // The file lock is taken first, so a flush that finds the queue empty still waits for a batch
  // the writer thread took and is writing.
  std::lock_guard FileGuard(FFileLock);
  std::vector<std::string> Batch;
  {
    std::lock_guard Guard(FQueueLock);
    Batch.swap(FLogQueue);
  }
  if (Batch.empty()) return;
  for (const std::string& Line : Batch) std::fwrite(Line.data(), 1, Line.size(), FFileStream);
  std::fflush(FFileStream);
}

std::string TLoggerThread::GetData() {
  std::lock_guard FileGuard(FFileLock);
  std::ifstream File(FFileName, std::ios::binary);
  File.seekg(0, std::ios::end);
  const std::streamoff Size = File.tellg();
  const std::streamoff Start = Size > std::streamoff(kLogTailBytes) ? Size - std::streamoff(kLogTailBytes) : 0;
  File.seekg(Start);
  std::string Text(static_cast<size_t>(Size - Start), '\0');
  File.read(Text.data(), std::streamsize(Text.size()));
  if (Start == 0) return Text;
  return "Початок лога в файлі " + FFileName.string() + "\r\n........." + std::string(SkipContinuationBytes(Text));
}

}  // namespace common
