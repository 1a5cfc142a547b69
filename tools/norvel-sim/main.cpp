// norvel-sim: a Norvel terminal on a new pseudo-terminal or a loopback TCP port, for tests and
// integrators. The command line is in kUsage (--help).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "common/Numbers.h"
#include "tools/norvel-sim/NorvelSimulator.h"

using namespace norvelsim;

namespace {

// Printed for --help and again after any usage error.
constexpr const char* kUsage =
    "Usage: norvel-sim [--link DIR/COMn | --tcp PORT] [--once EXCHANGE]... [--help] [--version]\n"
    "A Norvel terminal on a new pseudo-terminal (or on 127.0.0.1:PORT, 0 for any free port). By\n"
    "default it approves purchases and refunds and answers information requests.\n"
    "  --link DIR/COMn   a symbolic link to the port end (for SERIAL_PORT_DIR=DIR), removed at exit\n"
    "  --tcp PORT        listen on the loopback port instead\n"
    "  --once EXCHANGE   the exchange for the next request (used up in the order given)\n";

constexpr const char* kUsageTail =
    "Standard input takes \"once EXCHANGE\" and \"quit\", one a line.\n"
    "Standard output: first \"PORT <path>\" or \"TCP <port>\", then \"REQUEST tag=value ...\" for each\n"
    "request (integers as numbers, other values as text) and \"HANGUP\" after a hang-up.\n";

// Usage errors exit with 2 after printing the usage; other exceptions exit with 1.
class EUsage : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct TOptions {
  TNorvelOptions FSim;
  std::vector<TExchange> FOnce;
};

TOptions ParseOptions(const std::vector<std::string>& AArgs) {
  TOptions Options;
  // Every option takes a value, so a lone last option fails. Repeated --once options queue in the
  // given order; a repeated --link or --tcp keeps the last value.
  for (std::size_t I = 0; I < AArgs.size(); I += 2) {
    const std::string& Option = AArgs[I];
    if (I + 1 >= AArgs.size()) throw EUsage(Option + " needs a value");
    const std::string& Value = AArgs[I + 1];
    try {
      if (Option == "--link") {
        Options.FSim.FLink = Value;
      } else if (Option == "--tcp") {
        Options.FSim.FTcp = true;
        const long long Port = common::TextToInt(Value);
        // TextToInt accepts any long long, so the port range is checked here.
        if (Port < 0 || Port > 65535) throw EUsage("--tcp takes a port from 0 to 65535");
        Options.FSim.FTcpPort = static_cast<std::uint16_t>(Port);
      } else if (Option == "--once") {
        Options.FOnce.push_back(ParseExchange(Value));
      } else {
        throw EUsage("unknown argument " + Option);
      }
    } catch (const common::EConvertError&) {
      throw EUsage(Option + " takes a number");
    } catch (const EUsage&) {
      throw;
    } catch (const std::invalid_argument& E) {
      // Parse errors from ParseExchange are prefixed with the option, e.g. "--once: unknown item
      // 'x'".
      throw EUsage(Option + ": " + E.what());
    }
  }
  return Options;
}

// "REQUEST 1=8 28=32 29="0"": four-byte values as integers, others as quoted text.
std::string RequestLine(const TRequest& ARequest) {
  if (!ARequest.FMessage) return "REQUEST (not a message) " + std::to_string(ARequest.FBody.size()) + " bytes";
  std::string Line = "REQUEST";
  for (const auto& [Tag, Value] : ARequest.FMessage->Elements()) {
    Line += " " + std::to_string(Tag) + "=";
    // A value of exactly four bytes prints as an integer even when it is text. Other values go
    // through AnsiToUtf8 and are quoted.
    Line += Value.size() == 4 ? std::to_string(ARequest.FMessage->Integer(Tag))
                              : "\"" + common::AnsiToUtf8(Value) + "\"";
  }
  return Line;
}

class TOutput {
 public:
  // The simulator's thread prints REQUEST lines while the main thread prints PORT and HANGUP. endl
  // flushes, so a reading process sees each line at once.
  void Line(const std::string& AText) {
    std::lock_guard Guard(FLock);
    std::cout << AText << std::endl;
  }

 private:
  std::mutex FLock;
};

// Runs until a signal, "quit" or a hang-up.
void Serve(TNorvelSimulator& ASimulator, int ASignals) {
  // The 200 ms timeout lets a hang-up, which no handle here reports, end the loop within about 200
  // ms.
  std::array<pollfd, 2> Wait{{{ASignals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
  std::string Input;
  while (!ASimulator.HungUp()) {
    if (::poll(Wait.data(), Wait.size(), 200) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (Wait[0].revents != 0) return;
    if (Wait[1].revents == 0) continue;
    char Chunk[512];
    const ssize_t Count = ::read(STDIN_FILENO, Chunk, sizeof Chunk);
    if (Count <= 0) {
      // poll ignores a negative handle, so after end of input the loop keeps serving until a
      // signal or a hang-up.
      Wait[1].fd = -1;  // no more commands; keep answering
      continue;
    }
    Input.append(Chunk, static_cast<std::size_t>(Count));
    // Only complete lines are handled; a partial line waits in Input for the rest.
    for (std::size_t End; (End = Input.find('\n')) != std::string::npos; Input.erase(0, End + 1)) {
      const std::string Command = Input.substr(0, End);
      if (Command == "quit") return;
      try {
        // A bad command is reported on standard error, and serving goes on.
        if (!Command.starts_with("once ")) throw std::invalid_argument("unknown command " + Command);
        ASimulator.Script().Once(ParseExchange(Command.substr(5)));
      } catch (const std::invalid_argument& E) {
        std::cerr << "norvel-sim: " << E.what() << std::endl;
      }
    }
  }
}

int Run(const TOptions& AOptions) {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  // The simulator's thread inherits this mask, so SIGINT and SIGTERM reach the process only
  // through the signalfd.
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);  // before the simulator's thread starts
  const int SignalHandle = ::signalfd(-1, &Signals, SFD_CLOEXEC);
  if (SignalHandle < 0) throw std::runtime_error("cannot wait for signals");
  TOutput Output;
  TNorvelSimulator Simulator(AOptions.FSim, [&](const TRequest& ARequest) { Output.Line(RequestLine(ARequest)); });
  // Queued before the PORT line is printed, so a client that waits for that line finds the --once
  // exchanges in place.
  for (const TExchange& Exchange : AOptions.FOnce) Simulator.Script().Once(Exchange);
  Output.Line(AOptions.FSim.FTcp ? "TCP " + std::to_string(Simulator.TcpPort()) : "PORT " + Simulator.PortPath());
  Serve(Simulator, SignalHandle);
  if (Simulator.HungUp()) Output.Line("HANGUP");
  // A signal, quit and a hang-up all exit with 0.
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  // --help and --version win wherever they stand, even as another option's value, because they are
  // checked before parsing.
  for (const std::string& Arg : Args) {
    if (Arg == "--help") {
      std::cout << kUsage << kExchangeHelp << kUsageTail;
      return 0;
    }
    if (Arg == "--version") {
      std::cout << "norvel-sim " << NORVEL_SIM_VERSION << "\n";
      return 0;
    }
  }
  try {
    return Run(ParseOptions(Args));
  } catch (const EUsage& E) {
    std::cerr << "norvel-sim: " << E.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& E) {
    std::cerr << "norvel-sim: " << E.what() << "\n";
    return 1;
  }
}
