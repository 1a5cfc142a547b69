#pragma once
// The terminal's side of the link protocol, for tests: listens on a pseudo-terminal or on a
// loopback TCP port, acknowledges (or refuses, or ignores) the library's frames, records the
// commands it gets and answers each with scripted parts, optionally with faults on the line.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "paylink/src/FieldList.h"

enum class TReply { reAck, reRefuse, reSilence };

struct TAnswerPart {
  TAnswerPart(std::uint32_t ACode, std::vector<paylink::TField> AFields = {}, bool ANotLast = false)
      : FCode(ACode), FFields(std::move(AFields)), FNotLast(ANotLast) {}

  std::uint32_t FCode;
  std::vector<paylink::TField> FFields;  // ANSI texts; they go out in the OEM code page
  bool FNotLast;                         // adds the "not_last_msg" marker
  std::string FNoiseBefore;              // bytes written just before the frame
  bool FCorruptedCopyFirst = false;      // the frame with a broken CRC goes first
  std::chrono::milliseconds FDelay{0};
};

struct TCommandScript {
  TCommandScript(TReply AReply = TReply::reAck, std::vector<TAnswerPart> AAnswers = {}, bool AHangUp = false)
      : FReply(AReply), FAnswers(std::move(AAnswers)), FHangUp(AHangUp) {}

  TReply FReply;
  std::vector<TAnswerPart> FAnswers;
  bool FHangUp;  // TCP: drop the connection after the answers
};

struct TReceivedCommand {
  std::uint32_t FAction = 0;
  std::vector<paylink::TField> FFields;  // a value sent in parts is joined again
  int FParts = 0;
};

class TTerminalSimulator {
 public:
  enum class TChannel { chSerial, chTcp };

  explicit TTerminalSimulator(TChannel AChannel);
  ~TTerminalSimulator();
  TTerminalSimulator(const TTerminalSimulator&) = delete;
  TTerminalSimulator& operator=(const TTerminalSimulator&) = delete;

  // What the library opens: the pseudo-terminal's path or "127.0.0.1:<port>".
  const std::string& Address() const { return FAddress; }

  void SetLinkStartReply(TReply AReply);
  // Scripts for the next commands, in order; a command without a script is acknowledged only.
  void Expect(TCommandScript AScript);

  std::vector<TReceivedCommand> Commands() const;
  int LinkStarts() const;
  // Waits (up to a few seconds) until the library has acknowledged ACount answer frames.
  bool WaitForAcknowledgedAnswers(int ACount) const;

 private:
  class TConnection;
  void Run(std::stop_token AStop);
  void Serve(TConnection& AConnection, std::stop_token AStop);
  void HandleFrames(TConnection& AConnection);
  void Answer(TConnection& AConnection, const TCommandScript& AScript);

  TChannel FChannel;
  int FListenOrMaster = -1;
  int FPtySlave = -1;
  std::string FAddress;

  mutable std::mutex FLock;
  mutable std::condition_variable FAcknowledgedChanged;
  TReply FLinkStartReply = TReply::reAck;
  std::deque<TCommandScript> FScripts;
  std::vector<TReceivedCommand> FCommands;
  int FLinkStarts = 0;
  int FAcknowledged = 0;

  // State of the command being received (a signature comes in parts).
  bool FInCommand = false;
  TCommandScript FCurrentScript;
  std::uint32_t FSession = 0;
  std::uint32_t FSequence = 1;

  std::jthread FThread;  // last: stops and joins before the rest goes
};
