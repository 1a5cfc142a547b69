/*
 * Reads one string from registry.ini in the program's folder under XdgConfigHome(), with the key
 * path naming the INI section; an unreadable file or an absent value gives an empty string.
 */
#include "platform/RegistryValues.h"

// Values are UTF-8 bytes passed through unchanged.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include "platform/XdgFolders.h"

namespace platform {

namespace {

std::string SectionOf(std::string_view AKeyPath) {
  const std::size_t First = AKeyPath.find_first_not_of('\\');
  if (First == std::string_view::npos) return {};
  return std::string(AKeyPath.substr(First, AKeyPath.find_last_not_of('\\') - First + 1));
}

}  // namespace

std::string ReadRegistryString(std::string_view AProgramFolder, std::string_view AKeyPath, std::string_view AName) {
  CSimpleIniA Ini;
  Ini.SetUnicode(true);
  if (Ini.LoadFile((XdgConfigHome() / AProgramFolder / "registry.ini").c_str()) < 0) return {};
  return Ini.GetValue(SectionOf(AKeyPath).c_str(), std::string(AName).c_str(), "");
}

}  // namespace platform
