// till-sim: a till speaking the fiscal printer protocol, for tests and integrators (see kUsage).

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/Errors.h"
#include "common/Numbers.h"
#include "platform/SerialPort.h"
#include "tools/till-sim/TillClient.h"

using namespace tillsim;
namespace fs = std::filesystem;

namespace {

// Printed for --help and after every command-line error.
constexpr const char* kUsage =
    "Usage: till-sim (--port NAME | --pty LINK) [--timeout MS] [--connect-timeout MS] [--script FILE]\n"
    "                [COMMAND...] [--help] [--version]\n"
    "Speaks the till's side of the fiscal printer protocol: sends each command as a frame, prints the\n"
    "printer's answers decoded and checks their length bytes and, in CRC mode, their CRCs.\n"
    "  --port NAME           the till's end of the line: a device path, or COMn ($SERIAL_PORT_DIR/COMn\n"
    "                        when set), opened exclusively at 115200 bit/s, 8 data bits, even parity,\n"
    "                        two stop bits\n"
    "  --pty LINK            makes a pseudo-terminal pair, links LINK to the printer's end (give LINK\n"
    "                        to the printer as its port), prints \"port <device>\" and waits for the\n"
    "                        printer to answer a link check\n"
    "  --timeout MS          the longest wait for the printer's next frame (default 3000); every frame,\n"
    "                        the keep-alive frames WRK and PRN too, starts it again\n"
    "  --connect-timeout MS  with --pty, the longest wait for the printer's first answer (default 30000)\n"
    "  --script FILE         the steps of FILE, one a line, before those of the command line; blank\n"
    "                        lines and lines beginning with \"#\" are skipped\n"
    "  COMMAND               \"NAME\" or \"NAME DATA\": the 4-letter command and, after one blank, its data\n"
    "                        (UTF-8, sent in code page 866); or \"@link\" for the link check \"UU\"\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "Prints \"> \" and each step, then \"< \" and each answer, marked [CRC] when a good CRC came with\n"
    "it, [BAD CRC] or [BAD LENGTH]; \"! no READY within N ms\" when the printer fell silent.\n"
    "Exit status: 0 when every step was answered in full and well, 1 otherwise, 2 for a wrong command line.\n";

// Exactly one of Port and PtyLink is set; Steps holds the script's steps followed by the command
// line's.
struct TOptions {
  std::string Port;
  fs::path PtyLink;
  std::chrono::milliseconds Timeout{3000};
  std::chrono::milliseconds ConnectTimeout{30000};
  std::vector<TTillStep> Steps;
};

// Derived from std::invalid_argument, so main turns it into exit status 2, just like the parse
// errors from ParseStep and ParseScript.
class EUsage : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// A non-number and a value outside 1 to 3600000 give the same usage error; the upper bound also
// keeps the value within the int that poll takes.
std::chrono::milliseconds Milliseconds(const std::string& AText) {
  try {
    const long long Value = common::TextToInt(AText);
    if (Value > 0 && Value <= 3600000) return std::chrono::milliseconds(Value);
  } catch (const common::EConvertError&) {
  }
  throw EUsage("a time-out is a number of milliseconds from 1 to 3600000: " + AText);
}

std::string ReadScript(const fs::path& APath) {
  // Binary mode keeps CR LF as written; ParseScript drops the CR itself.
  std::ifstream File(APath, std::ios::binary);
  if (!File) throw EUsage("cannot read " + APath.string());
  std::ostringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// Every argument starting with "--" takes the next argument as its value; --help and --version
// never reach here, because main handles them first.
TOptions ParseOptions(int argc, char* argv[]) {
  TOptions Options;
  std::vector<TTillStep> CommandLineSteps;
  for (int I = 1; I < argc; ++I) {
    const std::string Argument = argv[I];
    if (!Argument.starts_with("--")) {
      CommandLineSteps.push_back(ParseStep(Argument));
      continue;
    }
    // Any option given as the last argument fails here, known or not, for example a lone "--port".
    if (I + 1 >= argc) throw EUsage("unknown option or missing value: " + Argument);
    const std::string Value = argv[++I];
    if (Argument == "--port")
      Options.Port = Value;
    else if (Argument == "--pty")
      Options.PtyLink = Value;
    else if (Argument == "--timeout")
      Options.Timeout = Milliseconds(Value);
    else if (Argument == "--connect-timeout")
      Options.ConnectTimeout = Milliseconds(Value);
    else if (Argument == "--script")
      Options.Steps = ParseScript(ReadScript(Value));
    else
      throw EUsage("unknown option " + Argument);
  }
  // Equal emptiness means neither option or both were given.
  if (Options.Port.empty() == Options.PtyLink.empty()) throw EUsage("give either --port or --pty");
  // Command-line steps go after the script's steps, whatever their order on the command line; a
  // second --script replaces the steps of the first.
  Options.Steps.insert(Options.Steps.end(), CommandLineSteps.begin(), CommandLineSteps.end());
  return Options;
}

// A pseudo-terminal pair whose printer's end is reached through a symbolic link; both go with it.
class TTillPty {
public:
  // Opens the pair, sets the printer's end raw, and replaces anything at ALink with a link to the
  // device; if create_symlink fails it throws, and main reports that with status 1.
  explicit TTillPty(fs::path ALink) : FLink(std::move(ALink)) {
    char Name[256] = {};
    if (::openpty(&FMaster, &FSlave, Name, nullptr, nullptr) != 0)
      throw std::system_error(errno, std::generic_category(), "openpty");
    FDevice = Name;
    // Raw from the start: bytes written before the printer opens its end must not be echoed back.
    termios Line{};
    ::tcgetattr(FSlave, &Line);
    ::cfmakeraw(&Line);
    ::tcsetattr(FSlave, TCSANOW, &Line);
    std::error_code Ignored;
    // Errors are ignored so that a missing old link does not count as a failure.
    fs::remove(FLink, Ignored);
    fs::create_symlink(FDevice, FLink);
  }
  ~TTillPty() {
    std::error_code Ignored;
    fs::remove(FLink, Ignored);
    ::close(FMaster);
    ::close(FSlave);  // held open until now, so the till never sees a hang-up while the printer reopens
  }
  // The pair owns two descriptors and the link, so copies are barred.
  TTillPty(const TTillPty&) = delete;
  TTillPty& operator=(const TTillPty&) = delete;

  int Master() const { return FMaster; }
  const std::string& Device() const { return FDevice; }

private:
  fs::path FLink;
  int FMaster = -1;
  int FSlave = -1;
  std::string FDevice;
};

// Sets the bit rate, parity and stop bits; the rest of TLineSettings keeps its defaults.
platform::TSerialPort OpenPort(const std::string& AName) {
  platform::TSerialPort Port(AName);
  platform::TLineSettings Line;
  Line.FBitRate = 115200;
  Line.FParity = platform::TParity::paEven;
  Line.FStopBits = platform::TStopBits::sbTwo;
  Port.Configure(Line);
  return Port;
}

// Prints the step and its answers; true when the exchange was complete and every frame sound.
bool Report(const TTillStep& AStep, const TExchange& AExchange, std::chrono::milliseconds ATimeout) {
  std::cout << "> " << (AStep.FLinkCheck ? "@link" : AStep.FCommand + (AStep.FData.empty() ? "" : " " + AStep.FData))
            << "\n";
  // An incomplete exchange fails even when every frame that arrived is sound.
  bool Sound = AExchange.FCompleted;
  for (const TAnswerFrame& Answer : AExchange.FAnswers) {
    std::cout << DescribeAnswer(Answer) << "\n";
    // A frame with no CRC check, where FCrcOk is empty, counts as sound.
    Sound = Sound && Answer.FLengthOk && Answer.FCrcOk.value_or(true);
  }
  if (!AExchange.FCompleted) std::cout << "! no READY within " << ATimeout.count() << " ms\n";
  std::cout.flush();
  return Sound;
}

// The optionals keep the pty or port alive until Run returns, which is after the client that uses
// their descriptor has gone.
int Run(const TOptions& AOptions) {
  std::optional<TTillPty> Pty;
  std::optional<platform::TSerialPort> Port;
  int Line = -1;
  if (!AOptions.PtyLink.empty()) {
    Pty.emplace(AOptions.PtyLink);
    Line = Pty->Master();
    // std::endl flushes, so a program waiting for this line sees it before the link check starts.
    std::cout << "port " << Pty->Device() << std::endl;
    const TTillStep Connect{true, {}, {}};
    // The connect link check uses its own client with the longer time-out. It leaves CRC off,
    // which is the state a new client starts in. A failure ends the run before any step is sent.
    if (!Report(Connect, TTillClient(Line, AOptions.ConnectTimeout).Run(Connect), AOptions.ConnectTimeout)) return 1;
  } else {
    Port.emplace(OpenPort(AOptions.Port));
    Line = Port->Handle();
  }
  TTillClient Till(Line, AOptions.Timeout);
  bool AllSound = true;
  // Report comes first in the && so that every step still runs and prints after an earlier
  // failure.
  for (const TTillStep& Step : AOptions.Steps) AllSound = Report(Step, Till.Run(Step), AOptions.Timeout) && AllSound;
  return AllSound ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version take effect wherever they stand, even among wrong arguments.
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--help") == 0) {
      std::cout << kUsage;
      return 0;
    }
    if (std::strcmp(argv[I], "--version") == 0) {
      std::cout << "till-sim " << TILL_SIM_VERSION << "\n";
      return 0;
    }
  }
  TOptions Options;
  try {
    Options = ParseOptions(argc, argv);
  } catch (const std::invalid_argument& E) {
    std::cerr << "till-sim: " << E.what() << "\n" << kUsage;
    return 2;
  }
  // Any exception while running ends with status 1.
  try {
    return Run(Options);
  } catch (const std::exception& E) {
    std::cerr << "till-sim: " << E.what() << "\n";
    return 1;
  }
}
