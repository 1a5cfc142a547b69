/*
 * Plays a payment terminal for the tests on a background thread, over a pseudo-terminal or a
 * loopback TCP listener. The constructor opens the channel and starts Run, which serves the pty
 * master or accepts one TCP connection at a time. Serve polls bytes into the connection's buffer,
 * and HandleFrames takes whole frames out of it, counts link starts and acknowledgements, joins
 * the parts of each command into the recorded list, and replies as the current script or the
 * link-start reply says. Answer then writes the script's answer parts. Tests queue scripts with
 * Expect before sending, and each command takes the next script at its first data frame. Scripts,
 * recorded commands and counters are shared with the test thread under FLock.
 */
#include "paylink/tests/TerminalSimulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "paylink/src/CodePage.h"
#include "paylink/src/Frame.h"
#include "paylink/src/Message.h"

using namespace paylink;

namespace {

// Adds the errno text. Thrown from the constructor, it fails the test that builds the simulator.
[[noreturn]] void Fail(const char* AWhat) { throw std::runtime_error(std::string(AWhat) + ": " + std::strerror(errno)); }

// The payload is the answer code as four hex digits, then the fields with values converted by
// AnsiToOem. A part marked not last also carries NotLastMarker set to "1".
x_buffer EncodeAnswer(const TAnswerPart& APart) {
  x_buffer Payload;
  x_buf_putter(Payload).PutHex(APart.FCode, 4);
  x_klv_putter Putter(Payload);
  for (const TField& Field : APart.FFields) Putter.Put(Field.FName, AnsiToOem(Field.FValue));
  if (APart.FNotLast) Putter.Put(NotLastMarker, "1");
  return Payload;
}

}  // namespace

// One byte stream to the library: the pty master (borrowed) or an accepted socket (owned).
class TTerminalSimulator::TConnection {
 public:
  // Only accepted sockets are owned. The pty master stays open until the simulator is destroyed.
  TConnection(int AHandle, bool AOwned) : FHandle(AHandle), FOwned(AOwned) {}
  ~TConnection() {
    if (FOwned) ::close(FHandle);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  int Handle() const { return FHandle; }
  bool Closed() const { return FClosed; }
  // Shuts down both directions, so the library reads end of stream. The descriptor itself is
  // closed by the destructor.
  void HangUp() {
    ::shutdown(FHandle, SHUT_RDWR);
    FClosed = true;
  }

  // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE. On the pty, send fails
  // with ENOTSOCK and write is used instead.
  void Write(std::span<const std::uint8_t> ABytes) {
    while (!ABytes.empty() && !FClosed) {
      const ssize_t Count = ::send(FHandle, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
      const ssize_t Written = Count < 0 && errno == ENOTSOCK ? ::write(FHandle, ABytes.data(), ABytes.size()) : Count;
      // An error or a zero-byte write marks the connection closed. Partial writes loop until
      // everything is sent.
      if (Written <= 0) {
        FClosed = true;
        return;
      }
      ABytes = ABytes.subspan(static_cast<std::size_t>(Written));
    }
  }

  // Appends what arrives within AWait; marks the connection closed at its end.
  void ReadInto(std::chrono::milliseconds AWait) {
    pollfd Wait{FHandle, POLLIN, 0};
    // A time-out or poll error leaves the buffer as it was.
    if (::poll(&Wait, 1, static_cast<int>(AWait.count())) <= 0) return;
    std::uint8_t Chunk[4096];
    const ssize_t Count = ::read(FHandle, Chunk, sizeof(Chunk));
    if (Count <= 0) {
      // Only an owned socket is treated as ended. A failed read on the borrowed pty master keeps
      // the serving loop alive.
      if (FOwned) FClosed = true;
      return;
    }
    FBuffer.insert(FBuffer.end(), Chunk, Chunk + Count);
  }

  x_buffer FBuffer;

 private:
  int FHandle;
  bool FOwned;
  bool FClosed = false;
};

TTerminalSimulator::TTerminalSimulator(TChannel AChannel) : FChannel(AChannel) {
  if (FChannel == TChannel::chSerial) {
    char Name[256] = {};
    // The slave's name is the address the library opens. The slave end stays open here until the
    // destructor.
    if (::openpty(&FListenOrMaster, &FPtySlave, Name, nullptr, nullptr) != 0) Fail("openpty");
    FAddress = Name;
  } else {
    FListenOrMaster = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListenOrMaster < 0) Fail("socket");
    // Port 0 in the zeroed address lets the kernel choose a port, and getsockname reads back which
    // one it chose.
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof(Address);
    if (::bind(FListenOrMaster, reinterpret_cast<sockaddr*>(&Address), Size) != 0 || ::listen(FListenOrMaster, 4) != 0 ||
        ::getsockname(FListenOrMaster, reinterpret_cast<sockaddr*>(&Address), &Size) != 0)
      Fail("listen");
    FAddress = "127.0.0.1:" + std::to_string(ntohs(Address.sin_port));
  }
  // The thread starts last, after every member it uses is ready.
  FThread = std::jthread([this](std::stop_token AStop) { Run(AStop); });
}

TTerminalSimulator::~TTerminalSimulator() {
  // The thread is stopped and joined before the descriptors it polls are closed.
  FThread.request_stop();
  FThread.join();
  ::close(FListenOrMaster);
  if (FPtySlave >= 0) ::close(FPtySlave);
}

void TTerminalSimulator::SetLinkStartReply(TReply AReply) {
  std::lock_guard Guard(FLock);
  FLinkStartReply = AReply;
}

void TTerminalSimulator::Expect(TCommandScript AScript) {
  std::lock_guard Guard(FLock);
  FScripts.push_back(std::move(AScript));
}

std::vector<TReceivedCommand> TTerminalSimulator::Commands() const {
  std::lock_guard Guard(FLock);
  return FCommands;
}

int TTerminalSimulator::LinkStarts() const {
  std::lock_guard Guard(FLock);
  return FLinkStarts;
}

bool TTerminalSimulator::WaitForAcknowledgedAnswers(int ACount) const {
  std::unique_lock Guard(FLock);
  // Waits at most five seconds for the library's acknowledgement count to reach ACount.
  return FAcknowledgedChanged.wait_for(Guard, std::chrono::seconds(5), [&] { return FAcknowledged >= ACount; });
}

void TTerminalSimulator::Run(std::stop_token AStop) {
  if (FChannel == TChannel::chSerial) {
    TConnection Master(FListenOrMaster, false);
    Serve(Master, AStop);
    return;
  }
  while (!AStop.stop_requested()) {
    pollfd Wait{FListenOrMaster, POLLIN, 0};
    // The 20 ms poll lets a stop request end the loop quickly. Connections are served one at a
    // time.
    if (::poll(&Wait, 1, 20) <= 0) continue;
    const int Socket = ::accept4(FListenOrMaster, nullptr, nullptr, SOCK_CLOEXEC);
    if (Socket < 0) continue;
    TConnection Connection(Socket, true);
    Serve(Connection, AStop);
  }
}

void TTerminalSimulator::Serve(TConnection& AConnection, std::stop_token AStop) {
  // A command left half received on an earlier connection does not carry over.
  FInCommand = false;
  while (!AStop.stop_requested() && !AConnection.Closed()) {
    // A waiting newer connection replaces this one (the library reopens after a failed start).
    if (FChannel == TChannel::chTcp) {
      pollfd Wait{FListenOrMaster, POLLIN, 0};
      // Returning destroys this connection, which closes its socket, and Run then accepts the
      // waiting one.
      if (::poll(&Wait, 1, 0) > 0) return;
    }
    AConnection.ReadInto(std::chrono::milliseconds(20));
    HandleFrames(AConnection);
  }
}

void TTerminalSimulator::HandleFrames(TConnection& AConnection) {
  while (auto Frame = ExtractFrame(AConnection.FBuffer, TerminalFrameStarts)) {
    const auto Type = static_cast<TFrameType>(Frame->FType);
    // The frame's sequence is echoed in the reply. A frame without one gets 0.
    const std::uint32_t Sequence = Frame->FSequence.value_or(0);
    std::unique_lock Guard(FLock);
    if (Type == TFrameType::ftAck) {
      ++FAcknowledged;
      FAcknowledgedChanged.notify_all();
      continue;
    }
    // The link-start reply applies unless the frame is a data frame.
    TReply Reply = FLinkStartReply;
    if (Type == TFrameType::ftLinkStart) {
      ++FLinkStarts;
      // The session from the link start goes into every later reply and answer.
      FSession = Frame->FSession.value_or(0);
    } else if (Type == TFrameType::ftData) {
      const TAnswer Part = DecodeAnswer(Frame->FPayload);
      // The first data frame of a command takes the next queued script, or an empty one, and opens
      // a new recorded command with its code.
      if (!FInCommand) {
        FInCommand = true;
        FCurrentScript = TCommandScript{};
        if (!FScripts.empty()) {
          FCurrentScript = std::move(FScripts.front());
          FScripts.pop_front();
        }
        FCommands.push_back(TReceivedCommand{Part.FCode, {}, 0});
      }
      TReceivedCommand& Command = FCommands.back();
      for (std::size_t I = 0; I < Part.FFields.size(); ++I) {
        // Only the first field of a later part can continue a value, and only when its name
        // matches the last field already recorded. A split signature is joined back this way.
        const bool Continues = I == 0 && Command.FParts > 0 && !Command.FFields.empty() &&
                               Command.FFields.back().FName == Part.FFields[I].FName;
        if (Continues)
          Command.FFields.back().FValue += Part.FFields[I].FValue;
        else
          Command.FFields.push_back(Part.FFields[I]);
      }
      ++Command.FParts;
      // A part marked not last keeps the command open for the next data frame.
      FInCommand = Part.FNotLast;
      Reply = FCurrentScript.FReply;
    } else {
      continue;
    }
    // The script is copied only once the command is complete, while the lock is still held, so
    // Answer can run unlocked.
    const TCommandScript Script = FInCommand || Type != TFrameType::ftData ? TCommandScript{} : FCurrentScript;
    Guard.unlock();

    if (Reply == TReply::reSilence) continue;
    const TFrameType ReplyType = Reply == TReply::reAck ? TFrameType::ftAck : TFrameType::ftRefusal;
    // The reply carries payload "0000", the echoed sequence and the stored session.
    AConnection.Write(BuildFrame(ReplyType, TDirection::diFromTerminal, FSession, Sequence, AsBytes("0000")));
    // Answers follow only an acknowledged last part of a command.
    if (Reply == TReply::reAck && Type == TFrameType::ftData && !FInCommand) Answer(AConnection, Script);
  }
}

void TTerminalSimulator::Answer(TConnection& AConnection, const TCommandScript& AScript) {
  for (const TAnswerPart& Part : AScript.FAnswers) {
    std::this_thread::sleep_for(Part.FDelay);
    AConnection.Write(AsBytes(Part.FNoiseBefore));
    x_buffer Frame = BuildFrame(TFrameType::ftData, TDirection::diFromTerminal, FSession, FSequence, EncodeAnswer(Part));
    if (Part.FCorruptedCopyFirst) {
      x_buffer Corrupted = Frame;
      // The copy differs from the frame in one middle byte and is written before the intact frame.
      Corrupted[Corrupted.size() / 2] ^= 0x20;
      AConnection.Write(Corrupted);
    }
    AConnection.Write(Frame);
    // Each answer part gets the next sequence number.
    FSequence = NextSequence(FSequence);
  }
  // Hanging up after the answers lets the library see a dropped connection.
  if (AScript.FHangUp) AConnection.HangUp();
}
