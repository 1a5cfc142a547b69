#pragma once
// A Norvel terminal on a new pseudo-terminal (optionally behind a COMn link for SERIAL_PORT_DIR) or
// on a loopback TCP port: receives request frames, records them, and answers as its script says.
// One thread of its own serves the line; everything else may be called from any thread.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "termbridge/link/Tlv.h"
#include "tools/norvel-sim/NorvelScript.h"

namespace norvelsim {

struct TNorvelOptions {
  bool FTcp = false;               // a loopback TCP port instead of a pseudo-terminal
  std::uint16_t FTcpPort = 0;      // 0: any free port
  std::filesystem::path FLink;     // a symbolic link to the pseudo-terminal, removed on hang-up
  unsigned FAckWait = 2000;        // milliseconds for the driver's answer to an answer frame
  unsigned FInterByteWait = 1500;  // milliseconds for each byte inside a request frame
};

struct TRequest {
  std::string FBody;                              // as received
  std::optional<termbridge::TlvMessage> FMessage;  // decoded; nothing when the body is no message
};

class TNorvelSimulator {
 public:
  // Opens the line and starts serving; raises std::runtime_error when it cannot.
  // AOnRequest runs on the simulator's thread for every request, before it is answered.
  explicit TNorvelSimulator(const TNorvelOptions& AOptions, std::function<void(const TRequest&)> AOnRequest = {});
  ~TNorvelSimulator();
  TNorvelSimulator(const TNorvelSimulator&) = delete;
  TNorvelSimulator& operator=(const TNorvelSimulator&) = delete;

  // The pseudo-terminal's port end (or the link) to open; for TCP the port number.
  const std::string& PortPath() const { return FPortPath; }
  std::uint16_t TcpPort() const { return FTcpPort; }
  TNorvelScript& Script() { return FScript; }

  std::vector<TRequest> Requests() const;
  // EOT bytes received outside a frame exchange or in place of an ACK.
  std::size_t EotCount() const;
  // Requests whose script ran to its end; a hang-up ends the simulator's service.
  std::size_t Answered() const;
  bool HungUp() const;
  // Wait (real time, at most ATimeout) until the condition holds; false otherwise.
  bool WaitForAnswered(std::size_t ACount, std::chrono::milliseconds ATimeout) const;
  bool WaitForEots(std::size_t ACount, std::chrono::milliseconds ATimeout) const;

 private:
  void OpenPseudoTerminal(const std::filesystem::path& ALink);
  void OpenListener(std::uint16_t APort);
  void Serve();
  // Serves one connected line until it ends; false once the simulator stops or hangs up.
  bool ServeLine();
  // The next byte within AWait; nothing on timeout. Raises TLineEnd when the line or the
  // simulator ends.
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds AWait);
  void Write(std::string_view ABytes);
  void ReceiveRequest();
  void RunExchange(const TExchange& AExchange, const TRequest& ARequest);
  void SendAnswer(const TAnswerStep& AStep, const termbridge::TlvMessage& AMessage);
  void SendFrame(const std::string& AFrame, const TAnswerStep& AStep);
  void Sleep(std::chrono::milliseconds ATime);
  void HangUp();
  void Notify(const std::function<void()>& AChange);

  std::function<void(const TRequest&)> FOnRequest;
  TNorvelOptions FOptions;
  TNorvelScript FScript;
  std::string FPortPath;
  std::uint16_t FTcpPort = 0;
  int FListener = -1;
  int FLine = -1;
  int FHeldPort = -1;  // the port end, held so the line does not hang up between a driver's openings
  std::array<int, 2> FStop{-1, -1};
  std::optional<std::uint8_t> FPending;  // a byte read ahead, handed out by the next read
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::vector<TRequest> FRequests;
  std::size_t FEots = 0;
  std::size_t FAnswered = 0;
  bool FHungUp = false;
  std::thread FThread;
};

}  // namespace norvelsim
