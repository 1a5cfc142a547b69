// rivonex: the fiscal connector service, with its window when there is a display, and
// `rivonex admin ...`, the window's service operations for a running service.
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/Encoding.h"
#include "common/Log.h"
#include "common/service/ServiceMain.h"
#include "common/ui/WindowLoop.h"
#include "connector/api/TdmRivonex.h"
#include "connector/app/AdminCommand.h"
#include "connector/app/CommandLine.h"
#include "connector/app/Version.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/shell/AdminRequests.h"
#include "connector/shell/AdminSocket.h"
#include "connector/shell/DesktopItems.h"
#include "connector/store/Store.h"
#include "connector/store/TParam.h"
#include "connector/ui/MainWindow.h"
#include "connector/update/UpdateTimer.h"
#include "platform/DesktopNames.h"
#include "platform/SingleInstance.h"

using namespace common;
using namespace rivonex;

namespace {

// The log's limits from config.ini. Settings are read through the process context and the log is
// not built yet, so a context without a log (and without the engine) is installed for these reads.
TLogOptions ReadLogOptions(TClock& AClock, store::TStore& AStore) {
  TContext Reading(AClock, nullptr, AStore, nullptr);
  TContextScope Scope(Reading);
  return {static_cast<std::uintmax_t>(store::TParam::GetLogMaxFileMb()) * kLogMegabyte,
          store::TParam::GetLogKeepDays()};
}

// The service module with the admin socket that serves `rivonex admin`.
class TRunningService final : public rivonex::ui::TServiceModule {
public:
  TRunningService()
      : FAdmin(shell::AdminSocketPath(FService.Port()), shell::AnswerAdminRequest, shell::AdminRefusalLine()) {}
  void Close() override { FService.CloseDM(); }
  int Port() const { return FService.Port(); }

private:
  api::TdmRivonex FService;
  shell::TAdminSocketServer FAdmin;
};

void RunHeadless(const std::function<void()>& AWaitForStop) {
  TRunningService Service;
  std::cout << "Rivonex " << kVersionText << " listening on http://localhost:" << Service.Port() << "/" << std::endl;
  const update::TUpdateTimer Updates(shell::ProgramPath().parent_path(), nullptr);
  AWaitForStop();
  std::cout << "Rivonex stopping..." << std::endl;
  Service.Close();
}

// The window on this thread; a signal ends the program as the tray's "Вигрузити" would.
void RunWithWindow(const app::TCommandLine& ALine, const std::function<void()>& AWaitForStop) {
  int Argc = 1;
  char Name[] = "rivonex";
  char* Argv[] = {Name, nullptr};
  QApplication Application(Argc, Argv);
  QApplication::setQuitOnLastWindowClosed(false);
  rivonex::ui::TMainFrm Window({kVersionText, ALine.TestMode, ALine.AutoHide,
                       [] { return std::make_unique<TRunningService>(); }, nullptr});
  QObject::connect(&Window, &rivonex::ui::TMainFrm::Ended, &Application, &QApplication::quit);
  QPointer<rivonex::ui::TMainFrm> MemoTarget(&Window);
  const update::TUpdateTimer Updates(shell::ProgramPath().parent_path(), [MemoTarget](const std::vector<std::string>& ALines) {
    QMetaObject::invokeMethod(MemoTarget, [MemoTarget, ALines] {
      if (MemoTarget) MemoTarget->WriteMemo(ALines);
    });
  });
  common::ui::RunUntilEnded(Application, [&Window] { Window.EndProgram(); }, AWaitForStop);
}

// Runs the service; true when an update replaced the connector and it is to start again.
bool RunConnector(const app::TCommandLine& ALine, const std::function<void()>& AWaitForStop) {
  const int Port = app::ConfiguredPort(ALine.DataDir, ALine.TestMode);
  const std::optional<platform::TSingleInstance> Instance =
      platform::TSingleInstance::TryAcquire(platform::RivonexLockName("rivonex", Port));
  if (!Instance) throw EFatalStartup("Програма вже запущена");
  TSystemClock Clock;
  store::TStore Store(ALine.DataDir, ALine.TestMode);
  TLoggerThread Logger(Clock, ALine.LogDir, "", ReadLogOptions(Clock, Store));
  engine::TEngine Engine({kVersionText, NewGuidText()});
  TContext Context(Clock, &Logger, Store, &Engine);
  TContextScope Scope(Context);
  Log("", std::string("START RIVONEX ") + kVersionText, tmDebug);
  try {
    if (ALine.Headless || !common::ui::HasDisplay())
      RunHeadless(AWaitForStop);
    else
      RunWithWindow(ALine, AWaitForStop);
  } catch (const EFatalStartup& E) {
    Log("", E.what(), tmError);
    Engine.Shutdown();
    throw;
  }
  Engine.Shutdown();  // late cloud requests still reach the log
  return Engine.Flags().RestartAfterStop;
}

// Starts the connector's new executable in place of this process, with the same arguments.
[[noreturn]] void StartAgain(char** argv) {
  const std::string Program = (shell::ProgramPath().parent_path() / "rivonex").string();
  std::cout << "Rivonex restarting: " << Program << std::endl;
  execv(Program.c_str(), argv);
  std::cerr << "rivonex: cannot start " << Program << ": " << std::strerror(errno) << std::endl;
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "admin")
    return app::RunAdminCommand(std::vector<std::string>(argv + 2, argv + argc));
  const TServiceProgram Program{"rivonex", "Rivonex", kVersionText, app::kUsage};
  bool Restart = false;
  const int Status = RunServiceMain<app::TCommandLine>(
      Program, argc, argv, app::ParseCommandLine,
      [&Restart](const app::TCommandLine& ALine, const std::function<void()>& AWaitForStop) {
        Restart = RunConnector(ALine, AWaitForStop);
      });
  if (Restart && Status == 0) StartAgain(argv);
  return Status;
}
