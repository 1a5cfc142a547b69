/*
 * Builds lock and show-channel names from the effective user's login name, cut to fifteen
 * characters. When the password database has no entry for the user, the numeric user id stands in
 * for the name.
 */
#include "platform/DesktopNames.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kUserNameCharacters = 15;

// True for every byte that is not a UTF-8 continuation byte (10xxxxxx), so counting these counts
// characters rather than bytes.
bool StartsCharacter(char AByte) { return (static_cast<unsigned char>(AByte) & 0xC0) != 0x80; }

std::string LoginName(uid_t AUser) {
  const long Suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> Buffer(Suggested > 0 ? static_cast<std::size_t>(Suggested) : 1024);
  passwd Entry{};
  passwd* Found = nullptr;
  while (::getpwuid_r(AUser, &Entry, Buffer.data(), Buffer.size(), &Found) == ERANGE) Buffer.resize(Buffer.size() * 2);
  return Found ? Found->pw_name : std::to_string(AUser);
}

}  // namespace

std::string UserNameForNames() { return ShortenedUserName(LoginName(::geteuid())); }

std::string ShortenedUserName(std::string_view ALoginName) {
  std::size_t Characters = 0;
  for (std::size_t I = 0; I < ALoginName.size(); ++I)
    if (StartsCharacter(ALoginName[I]) && ++Characters > kUserNameCharacters)
      return std::string(ALoginName.substr(0, I));
  return std::string(ALoginName);
}

std::string RivonexLockName(std::string_view AExe, int ALocalPort) {
  return std::string(AExe) + "_" + std::to_string(ALocalPort);
}

std::string TolvaneLockName(std::string_view AExe, int AInstance) {
  return std::string(AExe) + "_" + UserNameForNames() + "_" + std::to_string(AInstance);
}

std::string QuedrinLockName(std::string_view AExe) { return std::string(AExe) + "_" + UserNameForNames(); }

std::string ShowChannelName(std::string_view AProgramWord) { return std::string(AProgramWord) + UserNameForNames(); }

std::string TolvaneChannelName() { return ShowChannelName(kTolvaneWord); }

std::string QuedrinChannelName() { return ShowChannelName(kQuedrinWord); }

}  // namespace platform
