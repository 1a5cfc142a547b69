#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "common/DateTime.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

using namespace common;
using namespace testsupport;

namespace fs = std::filesystem;

namespace {

// A writer installed as the process's log, as a program's main does.
struct TInstalledWriter {
  TInstalledWriter(TClock& AClock, const fs::path& ADir, std::string_view APrefix = "")
      : Writer(AClock, ADir, APrefix), Context(AClock, &Writer), Scope(Context) {}
  TLoggerThread Writer;
  TProcessContext Context;
  TContextScope Scope;
};

class LogTest : public ::testing::Test {
protected:
  TTempDir FTemp;
  const fs::path FDir = FTemp.Path() / "logs";
  TTestClock FClock;
};

}  // namespace

TEST_F(LogTest, WritesFormattedLinesToTheFileOfTheStartDate) {
  fs::path FileName;
  {
    TInstalledWriter Installed(FClock, FDir);
    TLoggerThread& Writer = Installed.Writer;
    FileName = Writer.FileName();
    Log("3000123456", "ExecuteInOffMode START", tmDebug);
    Log("", "trace is dropped", tmTrace);
    Log("1", "odd level", static_cast<TTypeMessage>(9));
    Log("1", "warn", tmWarning);
  }  // destruction flushes what is still queued
  EXPECT_EQ(FileName.filename().string(), FormatDateTime("yyyymmdd", FClock.Now()) + ".log");
  const std::string Text = ReadFileText(FileName);
  const std::regex Line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} DEBUG_3000123456:ExecuteInOffMode START\r\n)"
                        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} UNKNOWN_1:odd level\r\n)"
                        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} WARNING_1:warn\r\n)");
  EXPECT_TRUE(std::regex_match(Text, Line)) << Text;
}

TEST_F(LogTest, AppendsToAnExistingFileAndIgnoresLinesWithoutAWriter) {
  Log("", "before any writer", tmError);
  { TInstalledWriter Installed(FClock, FDir); Log("", "first run", tmInfo); }
  Log("", "after the writer", tmError);
  fs::path FileName;
  {
    TInstalledWriter Installed(FClock, FDir);
    TLoggerThread& Writer = Installed.Writer;
    FileName = Writer.FileName();
    Log("", "second run", tmInfo);
  }
  const std::string Text = ReadFileText(FileName);
  EXPECT_NE(Text.find("INFO_:first run\r\n"), std::string::npos);
  EXPECT_NE(Text.find("INFO_:second run\r\n"), std::string::npos);
  EXPECT_EQ(Text.find("writer"), std::string::npos);
}

TEST_F(LogTest, MasksPayloadsBeforeWriting) {
  TInstalledWriter Installed(FClock, FDir);
  TLoggerThread& Writer = Installed.Writer;
  Log("", R"({"pdf":")" + std::string(5000, 'Q') + R"("})", tmDebug);
  Writer.Flush();
  const std::string Text = ReadFileText(Writer.FileName());
  EXPECT_EQ(Text.find("QQQ"), std::string::npos);
  EXPECT_NE(Text.find(R"({"pdf":"<Дані приховані для відображення>"})"), std::string::npos);
}

TEST_F(LogTest, GetDataReturnsAtMostTheLastFiveMebibytes) {
  TInstalledWriter Installed(FClock, FDir);
  TLoggerThread& Writer = Installed.Writer;
  const std::string Small(3 * 1024 * 1024, 'a');
  { std::ofstream(Writer.FileName(), std::ios::binary) << Small; }
  EXPECT_EQ(Writer.GetData(), Small);

  std::string Big(8 * 1024 * 1024, 'b');
  Big.replace(Big.size() - kLogTailBytes - 1, 2, "Ї");  // a two-byte letter split by the cut
  Big.replace(Big.size() - 4, 4, "tail");
  { std::ofstream(Writer.FileName(), std::ios::binary | std::ios::trunc) << Big; }
  const std::string Data = Writer.GetData();
  const std::string Heading = "Початок лога в файлі " + Writer.FileName().string() + "\r\n.........";
  ASSERT_EQ(Data.substr(0, Heading.size()), Heading);
  EXPECT_EQ(Data.size(), Heading.size() + kLogTailBytes - 1);  // the orphaned half of the letter is dropped
  EXPECT_EQ(Data.substr(Data.size() - 4), "tail");
}

TEST_F(LogTest, ConcurrentWritersLoseNoLine) {
  fs::path FileName;
  {
    TInstalledWriter Installed(FClock, FDir);
    TLoggerThread& Writer = Installed.Writer;
    FileName = Writer.FileName();
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
      Threads.emplace_back([T] {
        for (int I = 0; I < 500; ++I) Log(std::to_string(T), "line " + std::to_string(I), tmInfo);
      });
    for (auto& Thread : Threads) Thread.join();
  }
  const std::string Text = ReadFileText(FileName);
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 2000);
}

TEST_F(LogTest, FlushWaitsForLinesTheWriterThreadAlreadyTook) {
  // The writer thread wakes for every queued line, so a flush often finds the queue already taken
  // and must wait for that batch to reach the file. The short pauses let the thread take it.
  TLoggerThread Writer(FClock, FDir);
  const std::string Line(100, 'x');
  for (int I = 0; I < 2000; ++I) {
    const uintmax_t Before = fs::file_size(Writer.FileName());
    Writer.Log("", Line, tmInfo);
    std::this_thread::sleep_for(std::chrono::microseconds(I % 100));
    Writer.Flush();
    ASSERT_GT(fs::file_size(Writer.FileName()), Before) << "line " << I;
  }
}
