/*
 * Serves the window's items that are not service operations: showing or starting Tolvane or
 * Quedrin, and reading or changing this program's autorun entry. Each item finds this executable
 * through /proc/self/exe and passes a fixed program word to the platform layer. It then turns the
 * platform's outcome or exception into memo lines. ShowOrStartSibling and ChangeAutorun wrap these
 * as operation outcomes for the admin requests.
 */
#include "connector/shell/DesktopItems.h"

#include <unistd.h>

#include "common/ParamList.h"
#include "connector/store/TParam.h"
#include "platform/Autorun.h"
#include "platform/DesktopNames.h"
#include "platform/ShowOrStart.h"

namespace rivonex::shell {

using namespace common;
namespace TParam = store::TParam;

namespace {

std::string SiblingWord(const std::string& ASibling) {
  // Any letter case matches; an unknown name gives an empty word, which ShowOrStartSibling reports
  // as an unknown program.
  if (SameTextAscii(ASibling, "tolvane")) return std::string(platform::kTolvaneWord);
  if (SameTextAscii(ASibling, "quedrin")) return std::string(platform::kQuedrinWord);
  return {};
}

// Where the sibling is started from: Tolvane from PATH_PAY, which the program folder's copy fills
// when it is empty; Quedrin from the program's folder.
std::filesystem::path SiblingPath(const std::string& AWord) {
  const std::filesystem::path Folder = ProgramPath().parent_path();
  if (AWord != platform::kTolvaneWord) return Folder / "quedrin";
  // Fills PATH_PAY as a side effect, and only while it is empty and the program folder holds a
  // tolvane file; otherwise an empty setting yields an empty path.
  if (TParam::GetPathPay().empty() && std::filesystem::exists(Folder / "tolvane"))
    TParam::SetPathPay((Folder / "tolvane").string());
  return TParam::GetPathPay();
}

}  // namespace

std::filesystem::path ProgramPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::vector<std::string> ShowOrStartProgram(const std::string& AWord, const std::filesystem::path& APath) {
  switch (platform::ShowOrStart(AWord, APath)) {
    case platform::TShowOutcome::soShown: return {AWord + ": вікно показано"};
    case platform::TShowOutcome::soStarted: return {AWord + ": програму запущено (" + APath.string() + ")"};
  }
  // Reached only for an outcome other than the two above, and gives an empty memo.
  return {};
}

TOperationOutcome ShowOrStartSibling(const std::string& ASibling, TOperatorPrompts&) {
  const std::string Word = SiblingWord(ASibling);
  if (Word.empty()) return {false, {"Невідома програма \"" + ASibling + "\" (tolvane або quedrin)"}};
  const std::filesystem::path Path = SiblingPath(Word);
  if (Path.empty()) return {false, {Word + ": програму не знайдено"}};
  // A failure to start becomes a not-run outcome carrying the path and the reason, instead of an
  // exception.
  try {
    return {true, ShowOrStartProgram(Word, Path)};
  } catch (const std::exception& E) {
    return {false, {Word + ": не вдалося запустити " + Path.string() + " (" + E.what() + ")"}};
  }
}

bool AutorunIsSet() { return platform::CheckAutorun(platform::kRivonexWord, ProgramPath()); }

std::vector<std::string> SetAutorun(bool AOn) {
  try {
    platform::SetAutorun(platform::kRivonexWord, ProgramPath(), AOn);
  } catch (const std::exception& E) {
    return {std::string("Автозапуск: ") + E.what()};
  }
  return {AOn ? "Автозапуск увімкнено" : "Автозапуск вимкнено"};
}

TOperationOutcome ChangeAutorun(const std::string& AChoice, TOperatorPrompts& APrompts) {
  if (AChoice == "status") return {true, {AutorunIsSet() ? "Автозапуск: увімкнено" : "Автозапуск: вимкнено"}};
  if (AChoice != "on" && AChoice != "off") return {false, {"Очікується on, off або status"}};
  // Changing autorun needs the operator password, while "status" above asks for nothing.
  if (!OperatorPasswordAccepted(APrompts)) return {false, {"Невірне кодове слово"}};
  return {true, SetAutorun(AChoice == "on")};
}

}  // namespace rivonex::shell
