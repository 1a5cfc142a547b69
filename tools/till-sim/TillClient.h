#pragma once
// The till's side of the printer protocol over an open line: a command goes out as one frame and
// the printer's answers are collected up to its "READY"; every frame that arrives (keep-alive
// frames "WRK" and "PRN" included) gives the printer the answer time-out anew. CRC mode follows
// the printer's: on once the printer has taken "CSIN" with data "1" (so from the frame after its
// "WAIT"), off after "CSIN" with other data and with every link check. Single-threaded.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/till-sim/AnswerReader.h"
#include "tools/till-sim/TillScript.h"

namespace tillsim {

struct TExchange {
  std::vector<TAnswerFrame> FAnswers;
  // "READY" came before the answer time-out ran out.
  bool FCompleted = false;
};

class TTillClient {
public:
  // AHandle: the till's end of the line, open for reading and writing; not owned.
  TTillClient(int AHandle, std::chrono::milliseconds AAnswerTimeout) : FHandle(AHandle), FAnswerTimeout(AAnswerTimeout) {}

  // ACommand: 4 characters; AData in UTF-8, sent in code page 866 (characters it lacks as "?").
  // Raises std::system_error when the line cannot be written.
  TExchange Send(std::string_view ACommand, std::string_view AData = {});
  // The link-check pair: the printer answers "READY" and leaves CRC mode.
  TExchange LinkCheck();
  TExchange Run(const TTillStep& AStep);

  bool CrcMode() const { return FCrcMode; }

private:
  void Write(const quedrin::TBytes& ABytes);
  // Reads answers up to "READY"; ACrcAfterWait: the CRC mode that starts after a "WAIT".
  TExchange Collect(std::optional<bool> ACrcAfterWait);
  void SetCrcMode(bool AOn);

  const int FHandle;
  const std::chrono::milliseconds FAnswerTimeout;
  TAnswerReader FReader;
  bool FCrcMode = false;
};

}  // namespace tillsim
