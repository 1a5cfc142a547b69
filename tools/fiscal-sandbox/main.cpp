// fiscal-sandbox [--port N] [--state FILE] [--tls-cert FILE --tls-key FILE] [--latency-ms N]
//                [--help] [--version]
// Serves until SIGINT or SIGTERM. With --port 0 (the default) a free port is chosen; the port in
// use is printed as "listening on <port>" so scripts and tests can find it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "common/Numbers.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

using namespace common;
using namespace sandbox;

namespace {

// Printed to standard output for --help, and to standard error after every argument error.
constexpr const char* kUsage =
    "Usage: fiscal-sandbox [--port N] [--state FILE] [--tls-cert FILE --tls-key FILE] [--latency-ms N]\n"
    "                      [--help] [--version]\n"
    "A local stand-in for the cloud fiscal service (API under /api/v2/).\n"
    "  --port N          listen on 127.0.0.1:N; 0 (default) picks a free port\n"
    "  --state FILE      keep registers, shifts and receipts in FILE across runs\n"
    "  --tls-cert FILE   serve HTTPS with this certificate (PEM; with --tls-key)\n"
    "  --tls-key FILE    the certificate's private key (PEM)\n"
    "  --latency-ms N    every API answer waits N ms, as a distant service's would\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "Prints \"listening on <port>\" once it serves. Control API: POST /sandbox/faults,\n"
    "POST /sandbox/settings, POST and GET /sandbox/registers, POST /sandbox/outage,\n"
    "POST /sandbox/reset, GET /sandbox/requests.\n";

// Exit status 2 marks a bad command line. A server that fails to start ends with 1; --help,
// --version and a stop by signal end with 0.
int Fail(const std::string& AMessage) {
  std::cerr << "fiscal-sandbox: " << AMessage << "\n" << kUsage;
  return 2;
}

// A whole number from AMin to AMax; empty otherwise.
std::optional<int> Number(const char* AText, int AMin, int AMax) {
  try {
    // The range is checked on the long long before narrowing, so a port of "70000" is refused
    // rather than wrapped into int. A non-number gives empty, the same as a value out of range.
    const long long Value = TextToInt(AText);
    if (Value >= AMin && Value <= AMax) return static_cast<int>(Value);
  } catch (const EConvertError&) {
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  TSandboxOptions Options;
  for (int I = 1; I < argc; ++I) {
    const std::string Argument = argv[I];
    if (Argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (Argument == "--version") {
      std::cout << "fiscal-sandbox " << SANDBOX_VERSION << "\n";
      return 0;
    }
    // Every option other than --help and --version takes the following argument as its value. This
    // check limits the final else to --tls-key.
    if (Argument != "--port" && Argument != "--state" && Argument != "--tls-cert" && Argument != "--tls-key" &&
        Argument != "--latency-ms")
      return Fail("unknown argument " + Argument);
    // An option given last, with nothing after it, is refused instead of reading past argv.
    if (I + 1 >= argc) return Fail(Argument + " needs a value");
    const char* Value = argv[++I];
    if (Argument == "--port") {
      const std::optional<int> Port = Number(Value, 0, 65535);
      if (!Port) return Fail("the port must be a number from 0 to 65535");
      Options.Port = *Port;
    } else if (Argument == "--latency-ms") {
      const std::optional<int> Latency = Number(Value, 0, 600000);
      if (!Latency) return Fail("the latency must be a number of milliseconds from 0 to 600000");
      Options.LatencyMs = *Latency;
    } else if (Argument == "--state") {
      Options.StateFile = Value;
    } else if (Argument == "--tls-cert") {
      Options.Tls.CertificateFile = Value;
    } else {
      Options.Tls.KeyFile = Value;
    }
  }
  // Refuses a certificate without a key and a key without a certificate.
  if (Options.Tls.CertificateFile.empty() != Options.Tls.KeyFile.empty())
    return Fail("--tls-cert and --tls-key go together");

  // The signals are taken synchronously below; server threads inherit the blocked mask.
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  // The mask is set before the server starts its threads. Otherwise a server thread could receive
  // the signal and end the process by its default action before sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);

  try {
    TSandboxServer Server(Options);
    // std::endl flushes the output, so a script reading the pipe gets the port as soon as the
    // server listens.
    std::cout << "listening on " << Server.Port() << std::endl;
    int Signal = 0;
    // Returns on the first SIGINT or SIGTERM. Leaving the try block destroys Server before main
    // returns 0.
    sigwait(&Signals, &Signal);
  } catch (const std::exception& E) {
    // A server that cannot start, for example because of a malformed state file, ends with status
    // 1.
    std::cerr << "fiscal-sandbox: " << E.what() << "\n";
    return 1;
  }
  return 0;
}

