/*
 * Runs the real program as a child process in a temporary folder, with a config.ini that points
 * API_HOST at the in-process sandbox. The constructor writes that config and then calls Start.
 * Kill followed by Start restarts the program on the same port and folders. LogText joins every
 * log file into one text, and WaitForLog polls that text because the program writes its log after
 * it answers.
 */
#include "connector/app/tests/RivonexUnderTest.h"

#include <csignal>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

// FDataDir and FLogDir are built from FDir, and FPort must exist before the config names it.
// Fields are initialised in declaration order, so FDir must stay declared before them.
TRivonexUnderTest::TRivonexUnderTest(const std::string& AConfigLines, sandbox::TSandboxOptions ASandbox)
    : FSandbox(std::move(ASandbox)),
      FPort(FreeLoopbackPort()),
      FDataDir(FDir.Path() / "data"),
      FLogDir(FDir.Path() / "logs") {
  fs::create_directories(FDataDir);
  fs::create_directories(FDir.Path() / "xdg-runtime");
  // Mode 0700, owner only, as the XDG base directory rules require of a runtime folder.
  fs::permissions(FDir.Path() / "xdg-runtime", fs::perms::owner_all);
  // Extra lines follow API_HOST inside [APP], and a newline is added only when there are extra
  // lines.
  std::ofstream(FDataDir / "config.ini") << "[APP]\nLOCAL_PORT=" << FPort << "\nAPI_HOST=" << FSandbox.BaseUrl()
                                         << "\n" << AConfigLines << (AConfigLines.empty() ? "" : "\n");
  Start();
}

std::vector<std::string> TRivonexUnderTest::Environment() const {
  return {"XDG_DATA_HOME=" + (FDir.Path() / "xdg-data").string(), "XDG_CONFIG_HOME=" + (FDir.Path() / "xdg-config").string(),
          "XDG_STATE_HOME=" + (FDir.Path() / "xdg-state").string(),
          "XDG_RUNTIME_DIR=" + (FDir.Path() / "xdg-runtime").string()};
}

void TRivonexUnderTest::Start() {
  FProgram = std::make_unique<TChildProcess>(
      RIVONEX_PATH, std::vector<std::string>{"--headless", "--data-dir", FDataDir.string(), "--log-dir", FLogDir.string()},
      Environment());
  // Blocks until the first stdout line, so once the constructor or Start returns the port is
  // already answering.
  if (FProgram->ReadLine().find("listening on") == std::string::npos)
    throw std::runtime_error("rivonex did not start: " + FProgram->StdErr());
}

// Waits for the killed copy to end so that a following Start does not run beside it.
void TRivonexUnderTest::Kill() {
  FProgram->Signal(SIGKILL);
  FProgram->Wait();
}

TRivonexUnderTest::~TRivonexUnderTest() = default;

httplib::Client TRivonexUnderTest::Client(int ASeconds) const {
  httplib::Client Result("127.0.0.1", FPort);
  Result.set_read_timeout(ASeconds, 0);
  return Result;
}

std::string TRivonexUnderTest::LogText() const {
  // A std::set keeps the paths sorted, so daily names with a yyyymmdd part are joined oldest
  // first.
  std::set<fs::path> Files;
  if (fs::exists(FLogDir))
    for (const auto& Entry : fs::directory_iterator(FLogDir)) Files.insert(Entry.path());
  std::string Text;
  for (const fs::path& File : Files) Text += ReadFileText(File);
  return Text;
}

bool TRivonexUnderTest::WaitForLog(const std::string& AText, std::chrono::milliseconds ATimeout) const {
  const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
  while (LogText().find(AText) == std::string::npos) {
    // The deadline is checked only after a failed search, and each retry comes 50 ms after the
    // last, so false means the text was still missing after ATimeout had passed.
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace testsupport
