#pragma once
// A payment terminal on a serial line, speaking the terminal's side of the JSON line protocol:
// every request (JSON text ended by a NUL byte, leading NUL bytes belonging to it) gets the answer
// its script gives. The line is a new pseudo-terminal, whose port end a driver opens, or a given
// device. One thread of its own answers; everything else may be called from any thread.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/SerialPort.h"
#include "tools/terminal-sim/SimAnswers.h"
#include "tools/terminal-sim/SimScript.h"

namespace terminalsim {

struct TSimOptions {
  std::string FDevice;              // empty: a new pseudo-terminal
  std::uint32_t FBitRate = 115200;  // the line speed of FDevice
  TTerminalProfile FProfile;
};

// Called on the simulator's thread.
struct TSimObserver {
  // Each request as received (its bytes, NUL bytes included), once its answer went out.
  std::function<void(const std::string& ARequest)> FRequest;
  // The line was hung up; nothing more is answered.
  std::function<void()> FHangUp;
};

class TTerminalSimulator {
public:
  // Opens the line and starts answering; raises std::runtime_error (platform::TSerialError for a
  // device) when the line cannot be opened.
  explicit TTerminalSimulator(const TSimOptions& AOptions, TSimObserver AObserver = {});
  // Stops answering and closes the line.
  ~TTerminalSimulator();
  TTerminalSimulator(const TTerminalSimulator&) = delete;
  TTerminalSimulator& operator=(const TTerminalSimulator&) = delete;

  // What a driver opens: the pseudo-terminal's port end, or the device.
  const std::string& PortPath() const { return FPortPath; }
  TSimScript& Script() { return FScript; }
  // The bit rate the line is set to now: on a pseudo-terminal, what the driver set last.
  std::uint32_t LineSpeed() const;
  // The requests received so far, as received; a request is here before its answer goes out.
  std::vector<std::string> Requests() const;
  // Waits (real time, at most ATimeout) until ACount requests have been answered (the answer
  // written, the silence kept or the line hung up); false otherwise.
  bool WaitForAnswers(std::size_t ACount, std::chrono::milliseconds ATimeout) const;

private:
  void OpenPseudoTerminal();
  void Serve();
  // Answers one request; false once the line is gone or the simulator stops.
  bool Answer(const std::string& ARequest);
  bool WriteAll(std::string_view ABytes);
  void HangUp();
  void Close();
  void Answered(const std::string& ARequest);

  TSimObserver FObserver;
  TSimScript FScript;
  TAnswerMaker FAnswers;
  std::string FPortPath;
  std::optional<platform::TSerialPort> FDevice;
  int FLine = -1;      // the terminal's end: the pseudo-terminal's master or the device
  int FHeldPort = -1;  // the port end, held open so the line does not hang up between a driver's openings
  std::array<int, 2> FStop{-1, -1};  // a pipe whose writing end is closed when the simulator stops
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::vector<std::string> FRequests;
  std::size_t FAnswered = 0;
  std::thread FThread;
};

}  // namespace terminalsim
