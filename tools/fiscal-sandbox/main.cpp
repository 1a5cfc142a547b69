// fiscal-sandbox [--port N] [--state FILE] [--help] [--version]
// Serves until SIGINT or SIGTERM. With --port 0 (the default) a free port is chosen; the port in
// use is printed as "listening on <port>" so scripts and tests can find it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "common/Numbers.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

using namespace common;
using namespace sandbox;

namespace {

constexpr const char* kUsage =
    "Usage: fiscal-sandbox [--port N] [--state FILE] [--help] [--version]\n"
    "A local stand-in for the cloud fiscal service (API under /api/v2/).\n"
    "  --port N      listen on 127.0.0.1:N; 0 (default) picks a free port\n"
    "  --state FILE  keep registers, shifts and receipts in FILE across runs\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "Prints \"listening on <port>\" once it serves. Control API: POST /sandbox/faults,\n"
    "POST /sandbox/settings, POST and GET /sandbox/registers, POST /sandbox/reset,\n"
    "GET /sandbox/requests.\n";

int Fail(const std::string& AMessage) {
  std::cerr << "fiscal-sandbox: " << AMessage << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  TSandboxOptions Options;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Argument = argv[I];
    if (Argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (Argument == "--version") {
      std::cout << "fiscal-sandbox " << SANDBOX_VERSION << "\n";
      return 0;
    }
    if ((Argument == "--port" || Argument == "--state") && I + 1 >= argc) return Fail(std::string(Argument) + " needs a value");
    if (Argument == "--port") {
      try {
        const long long Port = TextToInt(argv[++I]);
        if (Port < 0 || Port > 65535) return Fail("the port must be 0 to 65535");
        Options.Port = static_cast<int>(Port);
      } catch (const EConvertError&) {
        return Fail("the port must be a number");
      }
    } else if (Argument == "--state") {
      Options.StateFile = argv[++I];
    } else {
      return Fail("unknown argument " + std::string(Argument));
    }
  }

  // The signals are taken synchronously below; server threads inherit the blocked mask.
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);

  try {
    TSandboxServer Server(Options);
    std::cout << "listening on " << Server.Port() << std::endl;
    int Signal = 0;
    sigwait(&Signals, &Signal);
  } catch (const std::exception& E) {
    std::cerr << "fiscal-sandbox: " << E.what() << "\n";
    return 1;
  }
  return 0;
}

