// terminal-sim: a payment terminal speaking the JSON line protocol on a pseudo-terminal (or a given
// device), for tests and integrators. The command line is in kUsageHead (--help).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "tools/terminal-sim/TerminalSimulator.h"

using namespace terminalsim;
namespace fs = std::filesystem;

namespace {

// The first line of the help text; the command-line test checks that it begins with this usage
// text.
constexpr const char* kUsageHead =
    "Usage: terminal-sim [--device PATH [--speed BPS]] [--link DIR/COMn] [--vendor TEXT] [--model TEXT]\n"
    "                    [--first-rrn N] [--on RULE]... [--once RULE]... [--help] [--version]\n"
    "A payment terminal answering the JSON line protocol (PingDevice, ServiceMessage identify,\n"
    "Purchase, Refund) on a new pseudo-terminal, or on the serial device PATH.\n"
    "  --device PATH     answer on this device instead of a new pseudo-terminal\n"
    "  --speed BPS       the device's line speed (default 115200)\n"
    "  --link DIR/COMn   a symbolic link to the port end (for SERIAL_PORT_DIR=DIR), removed at exit\n"
    "  --vendor TEXT     the vendor the identification reports (default Kalmex)\n"
    "  --model TEXT      the model it reports (default SIM-1)\n"
    "  --first-rrn N     the rrn of the first approved payment, the next ones count up (default 1)\n"
    "  --on RULE         a standing rule; a later one for the same requests takes precedence\n"
    "  --once RULE       a rule for the next matching request only (used up in the order given)\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "Without rules every request is approved.\n";

constexpr const char* kUsageTail =
    "Standard input takes commands, one a line: \"on RULE\", \"once RULE\", \"reset\" (approve\n"
    "everything again) and \"quit\".\n"
    "Standard output: first \"PORT <path>\" (the port end a driver opens; \"DEVICE <path>\" with\n"
    "--device), then \"REQUEST <bytes>\" for each request once it is answered (the bytes as received,\n"
    "a NUL byte written as \\0, other control bytes as \\xNN), and \"HANGUP\" when a rule hung up.\n"
    "Ends on SIGINT, SIGTERM, \"quit\" or a hang-up.\n";

// FAlways and FOnce keep the order given, and Run hands them to the script in that order once the
// simulator is open.
struct TOptions {
  TSimOptions FSim;
  std::optional<fs::path> FLink;
  std::vector<TRule> FAlways;
  std::vector<TRule> FOnce;
};

// The rule syntax, kRuleHelp, sits between the options and the description of standard input and
// output. The same text follows every usage error.
std::string UsageText() { return std::string(kUsageHead) + kRuleHelp + kUsageTail; }

// Marks a command-line mistake, so main exits with 2 and shows the usage. Any other failure exits
// with 1.
class EUsage : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// A conversion error and a value out of range give the same message. For example, "--first-rrn x"
// yields "--first-rrn takes a number from 0 to 999999999999".
long long Number(const std::string& AOption, const std::string& AText, long long AMin, long long AMax) {
  try {
    const long long Value = common::TextToInt(AText);
    if (Value >= AMin && Value <= AMax) return Value;
  } catch (const common::EConvertError&) {
  }
  throw EUsage(AOption + " takes a number from " + std::to_string(AMin) + " to " + std::to_string(AMax));
}

// Rewraps ParseRule's refusal so a bad --on or --once counts as a usage error. For example,
// "Sale=approve" exits with 2.
TRule Rule(const std::string& AText) {
  try {
    return ParseRule(AText);
  } catch (const std::invalid_argument& E) {
    throw EUsage(E.what());
  }
}

TOptions ParseOptions(const std::vector<std::string>& AArgs) {
  TOptions Options;
  for (std::size_t I = 0; I < AArgs.size(); ++I) {
    const std::string& Option = AArgs[I];
    // Every argument is taken as an option followed by its value. A last lone "--vendor" yields
    // "--vendor needs a value", and "extra" yields "unknown argument extra". An unknown option
    // standing before a value consumes that value before it is refused.
    if (I + 1 >= AArgs.size()) throw EUsage(Option.starts_with("--") ? Option + " needs a value" : "unknown argument " + Option);
    const std::string& Value = AArgs[++I];
    if (Option == "--device")
      Options.FSim.FDevice = Value;
    else if (Option == "--speed")
      Options.FSim.FBitRate = static_cast<std::uint32_t>(Number(Option, Value, 50, 4000000));
    else if (Option == "--link")
      Options.FLink = Value;
    else if (Option == "--vendor")
      Options.FSim.FProfile.FVendor = Value;
    else if (Option == "--model")
      Options.FSim.FProfile.FModel = Value;
    else if (Option == "--first-rrn")
      Options.FSim.FProfile.FFirstRrn = Number(Option, Value, 0, 999999999999);
    else if (Option == "--on")
      Options.FAlways.push_back(Rule(Value));
    else if (Option == "--once")
      Options.FOnce.push_back(Rule(Value));
    else
      throw EUsage("unknown argument " + Option);
  }
  return Options;
}

// The bytes on one line: NUL as \0, other control bytes as \xNN.
std::string Printable(const std::string& ABytes) {
  // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable. For example, 0x1B
  // becomes \x1B: kHex[1] is '1' and kHex[11] is 'B'.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Line;
  for (const char Byte : ABytes) {
    const auto Code = static_cast<unsigned char>(Byte);
    if (Code == 0)
      Line += "\\0";
    else if (Code < 0x20 || Code == 0x7F)
      Line += std::string("\\x") + kHex[Code >> 4] + kHex[Code & 15];
    else
      Line += Byte;
  }
  return Line;
}

// The link for SERIAL_PORT_DIR, replacing an older one, removed again with this object.
class TPortLink {
public:
  TPortLink(fs::path ALink, const std::string& ATarget) : FLink(std::move(ALink)) {
    // Only a symbolic link is replaced. If a regular file has the name, create_symlink throws, and
    // main reports that with status 1.
    if (fs::is_symlink(FLink)) fs::remove(FLink);
    fs::create_symlink(ATarget, FLink);
  }
  ~TPortLink() {
    // The error_code overload cannot throw, which matters while the stack unwinds.
    std::error_code Ignored;
    fs::remove(FLink, Ignored);
  }
  TPortLink(const TPortLink&) = delete;
  TPortLink& operator=(const TPortLink&) = delete;

private:
  fs::path FLink;
};

// Standard output is shared by the main thread and the simulator's.
class TOutput {
public:
  void Line(const std::string& AText) {
    std::lock_guard Guard(FLock);
    // std::endl flushes, so a reader on a pipe gets each line at once. The lock keeps the main
    // thread's PORT line from mixing with the simulator thread's REQUEST and HANGUP lines.
    std::cout << AText << std::endl;
  }

private:
  std::mutex FLock;
};

// Runs until a signal, "quit" or a hang-up; commands come from standard input while it is open.
void Serve(TTerminalSimulator& ASimulator, int ASignals, int AHungUp) {
  // The hang-up observer closes the writing end of the pipe, which makes the reading end AHungUp
  // report an event and ends the loop.
  std::array<pollfd, 3> Wait{{{ASignals, POLLIN, 0}, {AHungUp, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
  std::string Input;
  for (;;) {
    if (::poll(Wait.data(), Wait.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    // Any event ends the loop, POLLHUP and POLLERR included, even when commands are still waiting
    // on standard input.
    if (Wait[0].revents != 0 || Wait[1].revents != 0) return;
    if (Wait[2].revents == 0) continue;
    char Chunk[512];
    const ssize_t Count = ::read(STDIN_FILENO, Chunk, sizeof Chunk);
    if (Count <= 0) {
      // A negative descriptor is skipped by poll, so the end of input, or a read error, stops
      // commands but not the answering.
      Wait[2].fd = -1;  // no more commands; keep answering
      continue;
    }
    Input.append(Chunk, static_cast<std::size_t>(Count));
    // Input keeps a partial line across reads. The erase also runs after each continue, since it
    // is the loop's increment.
    for (std::size_t End; (End = Input.find('\n')) != std::string::npos; Input.erase(0, End + 1)) {
      std::string Command = Input.substr(0, End);
      // Accepts CRLF line ends.
      if (!Command.empty() && Command.back() == '\r') Command.pop_back();
      if (Command.empty()) continue;
      if (Command == "quit") return;
      // A bad command is only reported, and the loop goes on.
      try {
        ASimulator.Script().Apply(Command);
      } catch (const std::invalid_argument& E) {
        std::cerr << "terminal-sim: " << E.what() << std::endl;
      }
    }
  }
}

int Run(const TOptions& AOptions) {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  // Threads inherit the signal mask. If any thread left these signals unblocked, one could end the
  // process by default before the destructors remove the link.
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);  // before the simulator's thread starts
  const int SignalHandle = ::signalfd(-1, &Signals, SFD_CLOEXEC);
  std::array<int, 2> HungUp{};
  if (SignalHandle < 0 || ::pipe2(HungUp.data(), O_CLOEXEC) != 0) throw std::runtime_error("cannot wait for signals");

  TOutput Output;
  // Both observers run on the simulator's thread and capture Output and HungUp by reference.
  // Simulator is declared after them, so it is destroyed, and its thread stopped, before they go.
  TSimObserver Observer{[&](const std::string& ARequest) { Output.Line("REQUEST " + Printable(ARequest)); },
                        [&] {
                          Output.Line("HANGUP");
                          ::close(HungUp[1]);
                        }};
  TTerminalSimulator Simulator(AOptions.FSim, Observer);
  for (const TRule& Rule : AOptions.FAlways) Simulator.Script().Always(Rule);
  for (const TRule& Rule : AOptions.FOnce) Simulator.Script().Once(Rule);
  // Made after Simulator and destroyed before it, so the link never points at a closed port longer
  // than needed.
  std::optional<TPortLink> Link;
  if (AOptions.FLink) Link.emplace(*AOptions.FLink, Simulator.PortPath());
  // Printed only once the link exists, so a reader of this line can already use the link.
  Output.Line((AOptions.FSim.FDevice.empty() ? "PORT " : "DEVICE ") + Simulator.PortPath());
  Serve(Simulator, SignalHandle, HungUp[0]);
  // A signal, "quit" and a hang-up all end with status 0.
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  // --help and --version are found anywhere, even where they would be an option's value. They win
  // over arguments that would otherwise be refused.
  for (const std::string& Arg : Args) {
    if (Arg == "--help") {
      std::cout << UsageText();
      return 0;
    }
    if (Arg == "--version") {
      std::cout << "terminal-sim " << TERMINAL_SIM_VERSION << "\n";
      return 0;
    }
  }
  TOptions Options;
  try {
    Options = ParseOptions(Args);
  } catch (const EUsage& E) {
    std::cerr << "terminal-sim: " << E.what() << "\n" << UsageText();
    return 2;
  }
  try {
    return Run(Options);
  } catch (const std::exception& E) {
    std::cerr << "terminal-sim: " << E.what() << "\n";
    return 1;
  }
}
