// The self-update of the real program: installed in a folder of its own, it fetches a signed
// archive from a local update service, replaces itself and its sibling, keeps the old files and
// starts the new executable with the same arguments after its orderly shut-down. The manual check
// through rivonex admin.

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "connector/update/tests/UpdateService.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Copies the real executable into a program folder of its own next to a placeholder quedrin. The
// config points UPDATE_HOST at the local service, trusts the Signer's public key and sets the
// first check delay to 1.
struct TInstallation {
  TInstallation() : Signer(Keys.Path(), "maker") {
    fs::create_directories(Data);
    fs::create_directories(Runtime);
    fs::copy_file(RIVONEX_PATH, Programs.Path() / "rivonex");
    std::ofstream(Programs.Path() / "quedrin") << "old quedrin";
    std::ofstream(Data / "config.ini") << "[APP]\nLOCAL_PORT=" << FreeLoopbackPort()
                                        << "\nUPDATE_HOST=http://127.0.0.1:" << Service.Port
                                        << "\nUPDATE_PUBLIC_KEY=" << Signer.PublicKey << "\nUPDATE_FIRST_CHECK_DELAY=1\n";
  }
  std::vector<std::string> Environment() const {
    return {"XDG_DATA_HOME=" + (Dir.Path() / "xdg-data").string(), "XDG_CONFIG_HOME=" + (Dir.Path() / "xdg-config").string(),
            "XDG_STATE_HOME=" + (Dir.Path() / "xdg-state").string(), "XDG_RUNTIME_DIR=" + Runtime.string()};
  }
  std::vector<std::string> Arguments() const {
    return {"--headless", "--data-dir", Data.string(), "--log-dir", (Dir.Path() / "logs").string()};
  }

  // Signer is built from Keys, and Data and Runtime from Dir; members are initialised in
  // declaration order, so these folders must stay declared first.
  TTempDir Dir, Keys, Programs, Work;
  fs::path Data = Dir.Path() / "data";
  fs::path Runtime = Dir.Path() / "runtime";
  rivonex::update::TSigner Signer;
  rivonex::update::TUpdateService Service;
};

TEST(UpdateProgram, ReplacesItselfAndStartsTheNewExecutableWithTheSameArguments) {
  TInstallation Installation;
  const fs::path Marker = Installation.Dir.Path() / "started-with";
  // The new rivonex is a shell script that writes the arguments it got into Marker, which shows
  // the update started it and with what.
  Installation.Service.Package = Installation.Signer.Archive(
      Installation.Work.Path(),
      {{"rivonex", "#!/bin/sh\necho \"$@\" > " + Marker.string() + "\n"}, {"quedrin", "new quedrin"}});
  TChildProcess Program((Installation.Programs.Path() / "rivonex").string(), Installation.Arguments(),
                        Installation.Environment());
  ASSERT_THAT(Program.ReadLine(), HasSubstr("listening on"));

  // Exit code 0 means the old program shut down in order after installing the update.
  EXPECT_EQ(Program.Wait(90s), 0) << Program.StdErr();
  ASSERT_TRUE(fs::exists(Marker)) << "the new executable did not start";
  std::string Arguments;
  // Joins the arguments with single spaces, the way echo "$@" prints them.
  for (const std::string& Arg : Installation.Arguments()) Arguments += (Arguments.empty() ? "" : " ") + Arg;
  EXPECT_EQ(ReadFileText(Marker), Arguments + "\n");
  EXPECT_EQ(ReadFileText(Installation.Programs.Path() / "quedrin"), "new quedrin");
  std::set<std::string> Kept;
  // An old file is kept under its name followed by eight digits, an underscore and six digits.
  const std::regex Stamped(R"((rivonex|quedrin)\d{8}_\d{6})");
  for (const auto& Entry : fs::directory_iterator(Installation.Programs.Path())) {
    const std::string Name = Entry.path().filename().string();
    if (std::smatch Match; std::regex_match(Name, Match, Stamped)) Kept.insert(Match[1]);
  }
  EXPECT_EQ(Kept, (std::set<std::string>{"quedrin", "rivonex"})) << "the old files, time-stamped";
  // The update must not create a file that was absent before.
  EXPECT_FALSE(fs::exists(Installation.Programs.Path() / "tolvane")) << "not installed, not added";
}

// rivonex admin update-check: nothing newer, and an archive that is not signed.
TEST(UpdateProgram, TheManualCheck) {
  TInstallation Installation;
  // Turns off automatic checks, so only the admin command below looks for updates.
  std::ofstream(Installation.Data / "config.ini", std::ios::app) << "AUTO_UPDATE=false\n";
  TChildProcess Program((Installation.Programs.Path() / "rivonex").string(), Installation.Arguments(),
                        Installation.Environment());
  ASSERT_THAT(Program.ReadLine(), HasSubstr("listening on"));
  // Runs the admin update-check of the built executable through env with the installation's
  // variables. It merges stderr into stdout and appends the exit code, so each expectation
  // compares the whole output.
  const auto Admin = [&](const std::string& AExtra) {
    std::string Command = "env";
    for (const std::string& Variable : Installation.Environment()) Command += " '" + Variable + "'";
    Command += " " + std::string(RIVONEX_PATH) + " admin --data-dir " + Installation.Data.string() + " update-check" + AExtra +
               " 2>&1; echo \"exit=$?\"";
    return CommandOutput(Command);
  };
  // Before any package is set, the check reports that no newer version exists and still exits with
  // 1.
  EXPECT_EQ(Admin(""), "Нова версія відсутня\nexit=1\n");
  Installation.Service.Package = "not an archive";
  // Without --yes an available package is neither announced nor installed.
  EXPECT_EQ(Admin(""), "exit=1\n") << "not confirmed";
  EXPECT_EQ(Admin(" --yes"),
            "Доступна нова версія. Буде виконано оновлення програми\nCheckNewInst: архів оновлення пошкоджений\nexit=1\n");
  // The damaged archive leaves the installed quedrin untouched.
  EXPECT_EQ(ReadFileText(Installation.Programs.Path() / "quedrin"), "old quedrin");
}

}  // namespace
