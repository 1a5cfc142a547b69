// Load on the real rivonex program, with the fiscal sandbox as its cloud: 20 clients for 30 s on
// an unknown route and on checks/<id>/json, while 500 idle and 100 slow connections stay open, and
// a separate till asks every 250 ms (target: each answer within 2 s). Then the memory a large
// body costs (target: peak below three times the body) and whether it is given back.
//   build/default/bench/front_load [seconds]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/support/RawConnection.h"
#include "tests/support/TestSupport.h"
#include "tools/fiscal-sandbox/SandboxControl.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

using namespace testsupport;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using TLatencies = std::vector<double>;  // milliseconds

// Takes a copy so sorting leaves the caller's vector in order. The index is floor(share × count),
// clamped to the last element: with 200 values, 0.99 picks index 198 and 0.5 picks 100. An empty
// vector gives 0.
double Percentile(TLatencies AValues, double AShare) {
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  return AValues[std::min(AValues.size() - 1, size_t(AShare * double(AValues.size())))];
}

// kB of a /proc/<pid>/status line ("VmRSS", "VmHWM").
long StatusKb(pid_t APid, const std::string& AName) {
  // A line reads like "VmRSS:   12345 kB". stol skips the spaces and stops at " kB". The function
  // returns −1 when the file or the line is missing.
  std::ifstream Status("/proc/" + std::to_string(APid) + "/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.starts_with(AName + ":")) return std::stol(Line.substr(AName.size() + 1));
  return -1;
}

// Shared by ten client threads. Lock guards Latencies, and Failures is atomic.
struct TRouteLoad {
  explicit TRouteLoad(std::string APath) : Path(std::move(APath)) {}
  const std::string Path;
  std::mutex Lock;
  TLatencies Latencies;
  std::atomic<long> Failures{0};
};

void Client(int APort, TRouteLoad& ALoad, steady_clock::time_point AEnd) {
  httplib::Client Connection("127.0.0.1", APort);
  Connection.set_keep_alive(true);
  Connection.set_read_timeout(30, 0);
  httplib::Headers Headers{{"Authorization", "tok"}};
  TLatencies Mine;
  // A request started just before AEnd may finish after it.
  while (steady_clock::now() < AEnd) {
    const auto Start = steady_clock::now();
    auto Answer = Connection.Get(ALoad.Path, Headers);
    if (!Answer) ++ALoad.Failures;
    // Failed requests are timed and counted in the latencies too.
    Mine.push_back(duration<double, std::milli>(steady_clock::now() - Start).count());
  }
  // Each thread merges its latencies once at the end, so threads take the lock once rather than
  // per request.
  std::lock_guard Guard(ALoad.Lock);
  ALoad.Latencies.insert(ALoad.Latencies.end(), Mine.begin(), Mine.end());
}

// Connections that send a head one byte a second, opened again when the server closes them.
void SlowClients(int APort, int ACount, steady_clock::time_point AEnd) {
  std::vector<std::unique_ptr<TRawConnection>> Slow(ACount);
  const std::string Head = "GET /nowhere HTTP/1.1\r\nX-Slow: ";
  std::vector<size_t> Sent(ACount, 0);
  while (steady_clock::now() < AEnd) {
    for (int I = 0; I < ACount; ++I) {
      // Once the head is used up, 'x' follows forever, so the header never ends. An empty slot or
      // a failed send opens a new connection and restarts the count.
      if (!Slow[I] || !Slow[I]->Send(std::string(1, Sent[I] < Head.size() ? Head[Sent[I]] : 'x'))) {
        Slow[I] = std::make_unique<TRawConnection>(APort);
        Sent[I] = 0;
      }
      ++Sent[I];
    }
    // Each connection gets one byte per second.
    std::this_thread::sleep_for(1s);
  }
}

void RunLoad(int APort, const std::string& AReceiptId, seconds ADuration) {
  std::vector<std::unique_ptr<TRawConnection>> Idle;
  // These 500 connections send nothing and stay open until RunLoad returns.
  for (int I = 0; I < 500; ++I) Idle.push_back(std::make_unique<TRawConnection>(APort));
  const auto End = steady_clock::now() + ADuration;
  std::thread Slow(SlowClients, APort, 100, End);

  TRouteLoad Unknown("/nowhere"), Json("/checks/" + AReceiptId + "/json");
  std::vector<std::thread> Clients;
  // Odd indices go to Json and even to Unknown, ten each. std::ref is needed because std::thread
  // copies its arguments.
  for (int I = 0; I < 20; ++I) Clients.emplace_back(Client, APort, std::ref(I % 2 ? Json : Unknown), End);

  TLatencies Probe;
  long ProbeFailures = 0;
  while (steady_clock::now() < End) {
    // Each probe uses a new client, so it also waits for a fresh connection, like a separate till.
    httplib::Client Till("127.0.0.1", APort);
    Till.set_read_timeout(10, 0);
    const auto Start = steady_clock::now();
    if (!Till.Get("/nowhere")) ++ProbeFailures;
    Probe.push_back(duration<double, std::milli>(steady_clock::now() - Start).count());
    std::this_thread::sleep_for(250ms);
  }
  for (auto& Thread : Clients) Thread.join();
  Slow.join();

  std::printf("%-22s %10s %10s %10s %9s\n", "route (20 clients)", "req/s", "p50 ms", "p99 ms", "failures");
  for (TRouteLoad* Load : {&Unknown, &Json})
    std::printf("%-22s %10.0f %10.2f %10.2f %9ld\n", Load == &Unknown ? "unknown route" : "checks/<id>/json",
                double(Load->Latencies.size()) / double(ADuration.count()), Percentile(Load->Latencies, 0.5),
                Percentile(Load->Latencies, 0.99), Load->Failures.load());
  const double ProbeMax = Probe.empty() ? 0 : *std::max_element(Probe.begin(), Probe.end());
  std::printf("separate till: %zu requests, p50 %.2f ms, max %.2f ms, %ld failures (target: each within 2000 ms) %s\n",
              Probe.size(), Percentile(Probe, 0.5), ProbeMax, ProbeFailures,
              ProbeMax < 2000 && ProbeFailures == 0 ? "MET" : "MISSED");
}

void PostBody(int APort, size_t ABytes) {
  httplib::Client Connection("127.0.0.1", APort);
  Connection.set_read_timeout(60, 0);
  // The body is ABytes of 'x' plus the JSON wrapper; the answer is ignored.
  Connection.Post("/nowhere", R"({"note":")" + std::string(ABytes, 'x') + R"("})", "application/json");
}

void RunMemory(int APort, pid_t APid) {
  const long Before = StatusKb(APid, "VmRSS");
  const size_t Large = 30u * 1024 * 1024;
  PostBody(APort, Large);
  // VmHWM is rivonex's peak resident size since it started, and differences are in kB.
  const long Peak = StatusKb(APid, "VmHWM");
  std::printf("one %zu MB body: peak %ld MB above the %ld MB before (target: below %zu MB, three times the body) %s\n",
              Large >> 20, (Peak - Before) >> 10, Before >> 10, 3 * (Large >> 20),
              (size_t(Peak - Before) << 10) < 3 * Large ? "MET" : "MISSED");
  for (int I = 0; I < 10; ++I) PostBody(APort, size_t(13.9 * 1024 * 1024));
  // Waits a second before the resident size is read.
  std::this_thread::sleep_for(1s);
  std::printf("after ten 13.9 MB bodies one after another: %ld MB resident (%ld MB before the large bodies)\n",
              StatusKb(APid, "VmRSS") >> 10, Before >> 10);
}

}  // namespace

int main(int argc, char** argv) {
  // An optional first argument gives the load's duration in seconds.
  const seconds Duration(argc > 1 ? std::atoi(argv[1]) : 30);
  sandbox::TSandboxServer Sandbox(sandbox::TSandboxOptions{});
  const std::string ReceiptId = sandbox::TSandboxControl(Sandbox.BaseUrl()).IssueReceipt();
  TTempDir Dir;
  const int Port = FreeLoopbackPort();
  // Unlike the cloud benchmark, no CA_FILE is written here.
  std::ofstream(Dir.Path() / "config.ini") << "[APP]\nLOCAL_PORT=" << Port << "\nAPI_HOST=" << Sandbox.BaseUrl() << "\n";
  TChildProcess Rivonex(RIVONEX_PATH, {"--headless", "--data-dir", Dir.Path().string(), "--log-dir", (Dir.Path() / "logs").string()},
                        {"XDG_DATA_HOME=" + Dir.Path().string(), "XDG_STATE_HOME=" + Dir.Path().string()});
  if (Rivonex.ReadLine().find("listening") == std::string::npos) {
    std::fprintf(stderr, "rivonex did not start: %s\n", Rivonex.StdErr().c_str());
    return 1;
  }
  RunLoad(Port, ReceiptId, Duration);
  // Runs after the load, so Before includes whatever the load left resident.
  RunMemory(Port, Rivonex.Pid());
  return 0;
}
