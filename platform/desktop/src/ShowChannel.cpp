#include "platform/ShowChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/DesktopNames.h"

namespace platform {

namespace {

// An opener has to try again only when the object it opened was removed before its flock; one
// more try normally finds the name free or held.
constexpr int kOpenAttempts = 5;

std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

bool IsObjectOfName(int AHandle, const std::string& AObjectName) {
  const int Named = ::shm_open(AObjectName.c_str(), O_RDONLY, 0);
  if (Named < 0) return false;
  struct stat Held {};
  struct stat Current {};
  const bool Same = ::fstat(AHandle, &Held) == 0 && ::fstat(Named, &Current) == 0 &&
                    Held.st_dev == Current.st_dev && Held.st_ino == Current.st_ino;
  ::close(Named);
  return Same;
}

// A handle that holds the object of that name with a shared flock, or -1. Once the flock is
// taken the object cannot be removed, so checking the name after it settles any race with the
// last holder's close.
int OpenHeld(const std::string& AObjectName) {
  for (int Attempt = 0; Attempt < kOpenAttempts; ++Attempt) {
    const int Handle = ::shm_open(AObjectName.c_str(), O_RDWR | O_CREAT, 0600);
    if (Handle < 0) return -1;
    if (::flock(Handle, LOCK_SH) == 0 && IsObjectOfName(Handle, AObjectName)) return Handle;
    ::close(Handle);
  }
  return -1;
}

bool GrowToPage(int AHandle, std::size_t APageSize) {
  struct stat Status {};
  if (::fstat(AHandle, &Status) != 0) return false;
  // Only a new object is smaller than a page, and growing it keeps what was written.
  return static_cast<std::size_t>(Status.st_size) >= APageSize ||
         ::ftruncate(AHandle, static_cast<off_t>(APageSize)) == 0;
}

}  // namespace

TShowChannel::TShowChannel(std::string_view AName) : FObjectName("/" + std::string(AName)), FSize(PageSize()) {
  FHandle = OpenHeld(FObjectName);
  if (FHandle < 0) return;
  void* View = GrowToPage(FHandle, FSize) ? ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, FHandle, 0)
                                          : MAP_FAILED;
  if (View == MAP_FAILED)
    Close();
  else
    FView = static_cast<unsigned char*>(View);
}

TShowChannel::~TShowChannel() { Close(); }

void TShowChannel::Close() noexcept {
  if (FView) ::munmap(std::exchange(FView, nullptr), FSize);
  if (FHandle < 0) return;
  // Only the last holder gets the exclusive flock; while it has it nobody else can hold the object.
  if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(FObjectName.c_str());
  ::close(std::exchange(FHandle, -1));
}

void TShowChannel::Write(std::u16string_view AText) {
  if ((AText.size() + 1) * 2 > FSize) throw std::length_error("The text does not fit the show channel");
  if (!FView) return;
  std::size_t At = 0;
  for (const char16_t Unit : AText) {
    FView[At++] = static_cast<unsigned char>(Unit & 0xFF);
    FView[At++] = static_cast<unsigned char>(Unit >> 8);
  }
  FView[At++] = 0;
  FView[At] = 0;
}

std::optional<std::u16string> TShowChannel::Read() const {
  if (!FView) return std::nullopt;
  std::u16string Text;
  for (std::size_t At = 0; At + 1 < FSize; At += 2) {
    const auto Unit = static_cast<char16_t>(FView[At] | FView[At + 1] << 8);
    if (Unit == 0) break;
    Text += Unit;
  }
  return Text;
}

bool TShowChannelListener::TakeShowRequest() {
  if (FChannel.Read() != kShowRequest) return false;
  FChannel.Write(kShowAnswer);
  return true;
}

bool ShowRequest(std::string_view ATargetWord, std::chrono::milliseconds AWait) {
  TShowChannel Channel(ShowChannelName(ATargetWord));
  Channel.Write(kShowRequest);
  std::this_thread::sleep_for(AWait);
  return Channel.Read() == kShowAnswer;
}

}  // namespace platform
