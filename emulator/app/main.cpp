// quedrin: the serial fiscal printer emulator, with its window when there is a display.
#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <iostream>

#include "common/Log.h"
#include "common/ProcessContext.h"
#include "common/service/ServiceMain.h"
#include "common/ui/WindowLoop.h"
#include "emulator/app/CommandLine.h"
#include "emulator/app/RunningPort.h"
#include "emulator/app/Version.h"
#include "emulator/printing/TReceiptPrinter.h"
#include "emulator/settings/SettingsFolder.h"
#include "emulator/settings/TSettings.h"
#include "emulator/ui/MainWindow.h"
#include "platform/DesktopNames.h"
#include "platform/SingleInstance.h"

using namespace quedrin;
using app::TRunningPort;
using common::tmError;
using common::tmDebug;

namespace {

std::filesystem::path ProgramPath() {
  std::error_code Error;
  // /proc/self/exe links to the running executable; if reading it fails, the bare name "quedrin"
  // is used instead.
  const std::filesystem::path Path = std::filesystem::read_symlink("/proc/self/exe", Error);
  return Error ? std::filesystem::path("quedrin") : Path;
}

// Receipts are shown only in the window; without one they are only printed.
class TNoReceiptView final : public IReceiptView {
public:
  void AddReceipt(const std::string&) override {}
};

// Without a window: the port of COM_PORT is opened at start, as the window would open it, and
// closed on SIGTERM. Printing still needs Qt's printing, offscreen.
void RunHeadless(TSettings& ASettings, const std::function<void()>& AWaitForStop) {
  // This must be set before the QGuiApplication below is built, so Qt picks the offscreen platform
  // even with no display; overwrite 1 replaces any inherited value.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps references to argc and argv while the application lives, so they are locals declared
  // before Application and outlive it.
  int Argc = 1;
  char Name[] = "quedrin";
  char* Argv[] = {Name, nullptr};
  QGuiApplication Application(Argc, Argv);
  // A problem preparing the settings folder is only logged, and the headless start goes on.
  if (const std::optional<std::string> Problem = PrepareSettingsFolder(ASettings.FileName().parent_path(),
                                                                      AllUsersSettingsFolder()))
    common::Log("", *Problem, tmError);
  ASettings.StoreTaxDefaults();
  TReceiptPrinter Printer(ASettings);
  TNoReceiptView View;
  std::unique_ptr<TRunningPort> Port;
  // A COM_PORT of 0 or less opens no port, yet the program still waits for the stop request.
  if (const int ComPort = ASettings.ComPort(); ComPort > 0) {
    const ui::TPortRequest Request{{"COM" + std::to_string(ComPort), ASettings.IsTrace()}, false, View};
    try {
      Port = std::make_unique<TRunningPort>(ASettings, Printer, kVersionText, Request);
    } catch (const std::exception& E) {
      common::Log("", E.what(), tmError);
      throw common::EFatalStartup(E.what());
    }
    // The " on COMn" line goes to standard output only after the port is open.
    std::cout << "Quedrin " << kVersionText << " on " << Request.Engine.FPortName << std::endl;
  } else {
    std::cout << "Quedrin " << kVersionText << ": COM_PORT не вказано, порт не відкрито" << std::endl;
  }
  AWaitForStop();
  std::cout << "Quedrin stopping..." << std::endl;
  // Closes the port right after the stopping message, while the printer, view and application it
  // used still exist.
  Port.reset();
}

// The window on this thread; a signal ends the program as the tray's "Вигрузити" would.
void RunWithWindow(TSettings& ASettings, const std::function<void()>& AWaitForStop) {
  int Argc = 1;
  char Name[] = "quedrin";
  char* Argv[] = {Name, nullptr};
  QApplication Application(Argc, Argv);
  // Closing the last window does not quit the loop; the application quits only when the window
  // emits Ended, through the connection below.
  QApplication::setQuitOnLastWindowClosed(false);
  TReceiptPrinter Printer(ASettings);
  ui::TMainFrm Window({kVersionText, ProgramPath(), ASettings,
                       [&](const ui::TPortRequest& ARequest) -> std::unique_ptr<ui::IOpenPort> {
                         return std::make_unique<TRunningPort>(ASettings, Printer, kVersionText, ARequest);
                       },
                       nullptr});
  QObject::connect(&Window, &ui::TMainFrm::Ended, &Application, &QApplication::quit);
  Window.Start();
  // EndProgram is handed over as the action for a stop request, so a stop ends the window the same
  // way as its own end, through Ended.
  common::ui::RunUntilEnded(Application, [&Window] { Window.EndProgram(); }, AWaitForStop);
}

void RunQuedrin(const app::TCommandLine& ALine, const std::function<void()>& AWaitForStop) {
  // Instance holds the lock for the whole run; a second start fails here, before any logger or
  // settings are created.
  const std::optional<platform::TSingleInstance> Instance =
      platform::TSingleInstance::TryAcquire(platform::QuedrinLockName("quedrin"));
  if (!Instance) throw common::EFatalStartup("Програма вже запущена");
  common::TSystemClock Clock;
  // Log files go to ALine.LogDir with the "qd_" prefix; Clock, Logger and Context are declared
  // before Scope so they outlive it.
  common::TLoggerThread Logger(Clock, ALine.LogDir, "qd_");
  common::TProcessContext Context(Clock, &Logger);
  common::TContextScope Scope(Context);
  common::Log("", std::string("START QUEDRIN ") + kVersionText, tmDebug);
  TSettings Settings(ALine.ConfigDir);
  // With no display the window is not tried, even without --headless.
  if (ALine.Headless || !common::ui::HasDisplay())
    RunHeadless(Settings, AWaitForStop);
  else
    RunWithWindow(Settings, AWaitForStop);
}

}  // namespace

int main(int argc, char** argv) {
  const common::TServiceProgram Program{"quedrin", "Quedrin", kVersionText, app::kUsage};
  // ParseCommandLine turns argv into the TCommandLine that RunQuedrin receives; what
  // RunServiceMain returns becomes the process exit status.
  return common::RunServiceMain<app::TCommandLine>(Program, argc, argv, app::ParseCommandLine, RunQuedrin);
}
