#pragma once
// The show channel: one program asks another to show its window through a named shared memory
// object, POSIX shared memory "/<name>" of one page. It holds a zero-terminated UTF-16LE text;
// the only texts are kShowRequest and kShowAnswer. There is no lock on the content: a request and
// an answer are single short writes, and the sender waits a fixed time before it reads.
//
// The object exists as long as any process holds it open, whoever created it. Every holder keeps
// a shared flock on it; the one that closes it last (its exclusive flock succeeds) removes the
// name. A process that ends without closing loses its flock too, so its object goes with the next
// holder that closes. An opener that meets an object being removed opens the name again. So a
// sender that finds no listener leaves nothing behind, and a listener keeps the channel even when
// the sender created it.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::u16string_view kShowRequest = u"show";
inline constexpr std::u16string_view kShowAnswer = u"show_ok";

// One end of a channel; the destructor closes it. Used from one thread at a time.
class TShowChannel {
 public:
  // Creates the object or opens it when it exists. When neither is possible (or the page cannot
  // be mapped) the channel is not open: writes do nothing and reads give nothing. Never raises.
  explicit TShowChannel(std::string_view AName);
  ~TShowChannel();
  TShowChannel(const TShowChannel&) = delete;
  TShowChannel& operator=(const TShowChannel&) = delete;

  bool IsOpen() const noexcept { return FView != nullptr; }
  // Puts AText with its terminator at the start of the page. Raises std::length_error when it
  // does not fit the page.
  void Write(std::u16string_view AText);
  // The text at the start of the page, up to its terminator or the end of the page; nothing when
  // the channel is not open.
  std::optional<std::u16string> Read() const;

 private:
  void Close() noexcept;

  const std::string FObjectName;
  const std::size_t FSize;
  int FHandle = -1;
  unsigned char* FView = nullptr;
};

// The listening end of a program's channel (TolvaneChannelName(), QuedrinChannelName()).
class TShowChannelListener {
 public:
  explicit TShowChannelListener(std::string_view AChannelName) : FChannel(AChannelName) {}
  // Reads the channel once: when it holds a request, answers it and returns true (the caller then
  // shows its window).
  bool TakeShowRequest();

 private:
  TShowChannel FChannel;
};

// Asks the program ATargetWord of this user to show its window: writes a request on its channel,
// waits AWait and reports whether the answer arrived. Blocks the calling thread for AWait.
bool ShowRequest(std::string_view ATargetWord, std::chrono::milliseconds AWait = std::chrono::milliseconds(1000));

}  // namespace platform
