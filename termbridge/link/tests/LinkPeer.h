#pragma once
// The terminal's end of a pseudo-terminal for tests of the link: reads what the link wrote and
// writes the terminal's bytes.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/serial/tests/PtyPair.h"
#include "tests/support/TestSupport.h"

class TLinkPeer {
 public:
  const std::string& Path() const { return FPair.Path(); }
  void Write(std::string_view ABytes) {
    if (::write(FPair.Master(), ABytes.data(), ABytes.size()) != static_cast<ssize_t>(ABytes.size()))
      throw std::runtime_error("peer write failed");
  }
  // ACount bytes, or fewer when AWait passes without a byte.
  std::string Read(std::size_t ACount, std::chrono::milliseconds AWait = std::chrono::seconds(3)) {
    std::string Bytes;
    while (Bytes.size() < ACount) {
      pollfd Wait{FPair.Master(), POLLIN, 0};
      if (::poll(&Wait, 1, static_cast<int>(AWait.count())) <= 0) break;
      char Chunk[4096];
      const ssize_t Count = ::read(FPair.Master(), Chunk, std::min(sizeof Chunk, ACount - Bytes.size()));
      if (Count <= 0) break;
      Bytes.append(Chunk, static_cast<std::size_t>(Count));
    }
    return Bytes;
  }
  // Everything the link wrote until a short quiet spell.
  std::string ReadAll() { return Read(1 << 16, std::chrono::milliseconds(100)); }
  void HangUp() { FPair.CloseMaster(); }

 private:
  TPtyPair FPair;
};

using testsupport::HexText;

// Bytes of a hex text such as "02 00 0C".
inline std::string Bytes(std::string_view AHex) {
  std::string Result;
  for (std::size_t At = 0; At + 1 < AHex.size(); At += 3)
    Result += static_cast<char>(std::stoi(std::string(AHex.substr(At, 2)), nullptr, 16));
  return Result;
}
