/*
 * Keeps one autostart desktop entry per program word under XdgConfigHome()/autostart. SetAutorun
 * either removes that entry or writes a .partial file and renames it into place. CheckAutorun
 * counts the entry as this copy's only when its Exec value parses to exactly one argument equal to
 * the given path.
 */
#include "platform/Autorun.h"

#include <fstream>
#include <stdexcept>

#include "platform/XdgFolders.h"
#include "platform/desktop/src/DesktopEntry.h"

namespace platform {

namespace {

std::filesystem::path EntryPath(std::string_view AProgramWord) {
  return XdgConfigHome() / "autostart" / (std::string(AProgramWord) + ".desktop");
}

}  // namespace

void SetAutorun(std::string_view AProgramWord, const std::filesystem::path& AProgramPath, bool AOn) {
  const std::filesystem::path Path = EntryPath(AProgramWord);
  if (!AOn) {
    // std::filesystem::remove returns false without raising when the entry is absent, so turning
    // autorun off twice is harmless.
    std::filesystem::remove(Path);
    return;
  }
  std::filesystem::create_directories(Path.parent_path());
  // Sessions read only files named *.desktop, so the partial file is never taken for an entry.
  const std::filesystem::path Partial = Path.string() + ".partial";
  std::ofstream Entry(Partial, std::ios::binary | std::ios::trunc);
  Entry << "[Desktop Entry]\nType=Application\nName=" << AProgramWord
        << "\nExec=" << desktopentry::ExecValue(AProgramPath.string()) << "\n";
  Entry.close();
  // The stream is checked after close, so a failed final flush also raises and the partial file
  // never replaces the entry.
  if (!Entry) throw std::runtime_error("Can't write " + Partial.string());
  std::filesystem::rename(Partial, Path);
}

bool CheckAutorun(std::string_view AProgramWord, const std::filesystem::path& AProgramPath) {
  std::ifstream Entry(EntryPath(AProgramWord), std::ios::binary);
  const std::optional<std::string> Exec = desktopentry::EntryValue(Entry, "Exec");
  if (!Exec) return false;
  const auto Arguments = desktopentry::ExecArguments(*Exec);
  return Arguments && Arguments->size() == 1 && !AProgramPath.empty() && Arguments->front() == AProgramPath.string();
}

}  // namespace platform
