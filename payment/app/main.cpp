// tolvane: the payment terminal service, with its window when there is a display.
#include <QApplication>
#include <iostream>

#include "common/service/ServiceMain.h"
#include "common/ui/WindowLoop.h"
#include "payment/app/CommandLine.h"
#include "payment/app/Version.h"
#include "payment/context/Context.h"
#include "payment/drivers/DriverTable.h"
#include "payment/log/TLog.h"
#include "payment/session/Installation.h"
#include "payment/session/TPaymentSession.h"
#include "payment/settings/TSettings.h"
#include "payment/ui/MainWindow.h"
#include "platform/DesktopNames.h"
#include "platform/SingleInstance.h"

using namespace payment;

namespace {

// Returns the executable's own path from the /proc link, for the window. When the link cannot be
// read, the bare program name is returned instead.
std::filesystem::path ProgramPath() {
  std::error_code Error;
  const std::filesystem::path Path = std::filesystem::read_symlink("/proc/self/exe", Error);
  return Error ? std::filesystem::path("tolvane") : Path;
}

// Without a window the log's lines go to standard output; the terminal connects at start when
// AUTO_CONNECT is set, as the window would connect it.
void RunHeadless(TSettings& ASettings, TLog& ALog, const std::function<void()>& AWaitForStop) {
  ALog.SetLineOutput([](const std::string& ALine) { std::cout << ALine << std::endl; });
  ALog.SetSaveToFile(ASettings.SaveLogToFile());
  if (const std::optional<std::string> Problem = PrepareInstallation(ASettings)) Log(*Problem);
  TPaymentSession Session(ASettings, CreateDriver);
  if (ASettings.AutoConnect()) {
    const TConnectResult Result = Session.Connect(StoredChoice(ASettings));
    // Only a failed API start ends a headless run, as a fatal startup error with the session's
    // text. Any other outcome with a message is just logged, and the service keeps waiting.
    if (Result.Outcome == TConnectOutcome::coApiFailed) throw common::EFatalStartup(Result.Message);
    if (!Result.Message.empty()) Log(Result.Message);
  } else {
    Log("AUTO_CONNECT вимкнено: термінал не підключено");
  }
  AWaitForStop();
  Log("Tolvane stopping...");
  // Disconnect runs while the line output is still set, so its log lines still reach standard
  // output before the output is cleared.
  Session.Disconnect();
  ALog.SetLineOutput(nullptr);
}

// The window on this thread; a signal ends the program as the tray's "Вигрузити" would.
void RunWithWindow(TSettings& ASettings, TLog& ALog, const std::function<void()>& AWaitForStop) {
  // QApplication keeps a reference to the argument count and uses the array. Both live in this
  // frame for the application's whole life.
  int Argc = 1;
  char Name[] = "tolvane";
  char* Argv[] = {Name, nullptr};
  QApplication Application(Argc, Argv);
  // Closing or hiding the last window does not end the program; only the window's Ended signal
  // quits the application.
  QApplication::setQuitOnLastWindowClosed(false);
  TPaymentSession Session(ASettings, CreateDriver);
  ui::TMainFrm Window({kVersionText, ProgramPath(), ASettings, ALog, Session, nullptr});
  QObject::connect(&Window, &ui::TMainFrm::Ended, &Application, &QApplication::quit);
  Window.Start();
  // The callback ends the run through the window's EndProgram, whose Ended signal is connected to
  // quit.
  common::ui::RunUntilEnded(Application, [&Window] { Window.EndProgram(); }, AWaitForStop);
}

void RunTolvane(const app::TCommandLine& ALine, const std::function<void()>& AWaitForStop) {
  // There is one lock per instance number, taken before the settings and log are opened. A second
  // copy of the same instance fails at once, while other instances run side by side.
  const std::optional<platform::TSingleInstance> Instance =
      platform::TSingleInstance::TryAcquire(platform::TolvaneLockName("tolvane", ALine.Instance));
  if (!Instance) throw common::EFatalStartup("Програма вже запущена");
  common::TSystemClock Clock;
  TSettings Settings(ALine.ConfigDir, ALine.Instance);
  TLog Log(Clock, ALine.LogDir);
  // The context is declared after the clock, settings and log it refers to, so both it and its
  // scope end before they do.
  TContext Context(Clock, Settings, Log);
  common::TContextScope Scope(Context);
  // --headless forces the windowless run, and so does the lack of a display.
  if (ALine.Headless || !common::ui::HasDisplay())
    RunHeadless(Settings, Log, AWaitForStop);
  else
    RunWithWindow(Settings, Log, AWaitForStop);
}

}  // namespace

int main(int argc, char** argv) {
  const common::TServiceProgram Program{"tolvane", "Tolvane", kVersionText, app::kUsage};
  return common::RunServiceMain<app::TCommandLine>(Program, argc, argv, app::ParseCommandLine, RunTolvane);
}
