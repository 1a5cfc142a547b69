// Online requests through the real rivonex program against the same requests sent straight to the
// cloud, with the fiscal sandbox standing in for the cloud: HTTPS with a self-signed certificate
// (trusted by the connector through CA_FILE), once with 20 ms added to every answer as a distant
// cloud would, once with none, which leaves what the connector itself adds. The straight calls run
// over a kept-alive connection and, at 20 ms, also with a new connection (TCP and TLS handshake)
// each, which shows what the connector's kept-alive connections save. The figures against their
// targets come last.
//   build/default/bench/cloud_sale_bench
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/KeepingReporter.h"
#include "common/HttpClient.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestSupport.h"
#include "tools/fiscal-sandbox/SandboxControl.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

using namespace bench;
using namespace common;
using namespace testsupport;

namespace {

// The latency of the distant run. PrintFigures builds its benchmark names from this value, so the
// names RegisterCalls makes with its " ms/" prefix and the names PrintFigures reads always agree.
constexpr int kDistantLatencyMs = 20;

// The sale as form fields for the straight POST to check/sale. RegisterCalls encodes it once with
// FormUrlEncode, and every iteration sends that same text.
const std::vector<TParamLine> kSaleForm{{"api_token", "tok"},           {"num_fiscal", "4000"},
                                        {"action_type", "Z_SALE"},      {"total_sum", "10.00"},
                                        {"no_pdf", "1"},                {"products[0][name]", "Кава"},
                                        {"products[0][amount]", "1"},   {"products[0][price]", "10.00"},
                                        {"products[0][cost]", "10.00"}, {"payments[0][code]", "0"},
                                        {"payments[0][name]", "Готівка"}, {"payments[0][sum]", "10.00"},
                                        {"payments[0][sum_provided]", "10.00"}};

// The same sale as JSON for the connector's /check/sale. Besides the form's members, it also
// carries developer-id, OPEN_SHIFT and sum_remains.
constexpr const char* kSaleJson =
    R"({"api_token":"tok","num_fiscal":"4000","developer-id":"bench","action_type":"Z_SALE","total_sum":"10.00",)"
    R"("no_pdf":"1","OPEN_SHIFT":"1","products":[{"name":"Кава","amount":"1","price":"10.00","cost":"10.00"}],)"
    R"("payments":[{"code":"0","name":"Готівка","sum":"10.00","sum_provided":"10.00","sum_remains":"0"}]})";

// The sandbox over HTTPS and the rivonex program using it as its cloud.
struct TCloudBench {
  // Members are initialised in declaration order. LatencyMs is therefore set before Sandbox reads
  // it, and Dir exists before the certificate is written into it. The body issues one receipt,
  // writes rivonex's config and starts rivonex.
  explicit TCloudBench(int ALatencyMs) : LatencyMs(ALatencyMs) {
    // The receipt's id is what the receipt json benchmarks fetch. The control client trusts the
    // same self-signed certificate as everything else here.
    ReceiptId = sandbox::TSandboxControl(Sandbox.BaseUrl(), Certificate.CertificateFile.string()).IssueReceipt();
    // LOCAL_PORT is where rivonex listens for ConnectorCalls. API_HOST points it at the sandbox,
    // and CA_FILE names the certificate it is to trust.
    std::ofstream(Dir.Path() / "config.ini") << "[APP]\nLOCAL_PORT=" << ConnectorPort << "\nAPI_HOST=" << Sandbox.BaseUrl()
                                             << "\nCA_FILE=" << Certificate.CertificateFile.string() << "\n";
    const std::string Folder = Dir.Path().string();
    // rivonex gets its data and log directories and all four XDG directories set to the temporary
    // folder.
    Rivonex = std::make_unique<TChildProcess>(
        RIVONEX_PATH, std::vector<std::string>{"--headless", "--data-dir", Folder, "--log-dir", Folder + "/logs"},
        std::vector<std::string>{"XDG_DATA_HOME=" + Folder, "XDG_STATE_HOME=" + Folder, "XDG_CONFIG_HOME=" + Folder,
                                 "XDG_RUNTIME_DIR=" + Folder});
    // The first line rivonex prints must contain "listening". Otherwise construction throws with
    // the child's standard error, and no benchmark is registered.
    if (Rivonex->ReadLine().find("listening") == std::string::npos)
      throw std::runtime_error("rivonex did not start: " + Rivonex->StdErr());
  }

  // A straight call to the sandbox's API.
  THttpResponse Straight(const std::string& AMethod, const std::string& APath, const std::string& ABody,
                         std::shared_ptr<THttpConnectionPool> AConnections) const {
    THttpRequest Request;
    Request.Method = AMethod;
    // APath is relative to the API root: "check/sale" becomes <base>/api/v2/check/sale.
    Request.Url = Sandbox.BaseUrl() + "/api/v2/" + APath;
    Request.Body = ABody;
    Request.TimeoutMs = 30000;
    Request.CaFile = Certificate.CertificateFile.string();
    // A pool shared by every iteration lets the calls reuse connections. StraightCalls passes
    // nullptr for the new-connection variants.
    Request.Connections = std::move(AConnections);
    // Only POSTs carry a form body. The straight GETs name the token in the query string instead
    // (see RegisterCalls).
    if (AMethod == "POST") Request.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return HttpPerform(Request);
  }

  const int LatencyMs;
  TTempDir Dir;
  // Written into Dir, which is why Dir must be declared above it.
  const TTestCertificate Certificate = MakeSelfSignedCertificate(Dir.Path(), "cloud");
  // The sandbox serves HTTPS with this certificate and key, and adds LatencyMs to each answer.
  sandbox::TSandboxServer Sandbox{
      sandbox::TSandboxOptions{.Tls = {Certificate.CertificateFile, Certificate.KeyFile}, .LatencyMs = LatencyMs}};
  const int ConnectorPort = FreeLoopbackPort();
  std::string ReceiptId;
  // Held by pointer so it can be started in the constructor body, after config.ini has been
  // written.
  std::unique_ptr<TChildProcess> Rivonex;
};

// Ends the benchmark with the status and at most the first 300 characters of the body.
// ConnectorCalls passes status 0 when no answer came at all.
void Fail(benchmark::State& AState, long AStatus, const std::string& ABody) {
  AState.SkipWithError(("answered " + std::to_string(AStatus) + ": " + ABody.substr(0, 300)).c_str());
}

void StraightCalls(benchmark::State& AState, const TCloudBench& ABench, bool AKeptAlive, const std::string& AMethod,
                   const std::string& APath, const std::string& ABody) {
  // One pool for the whole run when kept alive, so only the first iteration opens a connection.
  const auto Connections = AKeptAlive ? std::make_shared<THttpConnectionPool>() : nullptr;
  for (auto _ : AState) {
    const THttpResponse Answer = ABench.Straight(AMethod, APath, ABody, Connections);
    // The first answer other than 200 stops the run. Returning right after SkipWithError leaves
    // the loop, as the benchmark library requires.
    if (Answer.Status != 200) return Fail(AState, Answer.Status, Answer.Body);
  }
}

void ConnectorCalls(benchmark::State& AState, const TCloudBench& ABench, const std::string& AMethod,
                    const std::string& APath, const std::string& ABody) {
  // One client for the whole run, kept alive, so iterations reuse a single loopback connection to
  // rivonex.
  httplib::Client Connector("127.0.0.1", ABench.ConnectorPort);
  Connector.set_keep_alive(true);
  // As libcurl does by default: a POST's head and body leave at once instead of the body waiting
  // for the acknowledgement of the head.
  Connector.set_tcp_nodelay(true);
  Connector.set_read_timeout(60, 0);
  // A GET names its token in the header; a POST's body holds it.
  const httplib::Headers Token{{"Authorization", "tok"}};
  for (auto _ : AState) {
    // A GET sends only the Token header and ignores ABody. Any other method posts ABody as JSON.
    const auto Answer = AMethod == "GET" ? Connector.Get(APath, Token) : Connector.Post(APath, ABody, "application/json");
    if (!Answer) return Fail(AState, 0, "no answer");
    if (Answer->status != 200) return Fail(AState, Answer->status, Answer->body);
  }
}

void RegisterCalls(const TCloudBench& ABench) {
  // Names come out like "20 ms/sale/through the connector", which are the names PrintFigures looks
  // up.
  const std::string Prefix = std::to_string(ABench.LatencyMs) + " ms/";
  // Each benchmark runs for at least 2 s and counts wall time, so time spent waiting for answers
  // is measured.
  const auto Register = [&](const std::string& AName, auto AFunction) {
    benchmark::RegisterBenchmark((Prefix + AName).c_str(), AFunction)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
  };
  // ReceiptJson and Sale are captured by value because the benchmarks run after RegisterCalls
  // returns. ABench is captured by reference and lives in main.
  const std::string ReceiptJson = "checks/" + ABench.ReceiptId + "/json";
  const std::string Sale = FormUrlEncode(kSaleForm);
  // New-connection variants are registered only for the distant sandbox. At 0 ms, PrintFigures
  // needs only the connector and kept-alive times.
  const bool Distant = ABench.LatencyMs > 0;
  Register("receipt json/straight, kept alive",
           [&, ReceiptJson](benchmark::State& S) { StraightCalls(S, ABench, true, "GET", ReceiptJson + "?api_token=tok", ""); });
  if (Distant)
    Register("receipt json/straight, new connection", [&, ReceiptJson](benchmark::State& S) {
      StraightCalls(S, ABench, false, "GET", ReceiptJson + "?api_token=tok", "");
    });
  Register("receipt json/through the connector",
           [&, ReceiptJson](benchmark::State& S) { ConnectorCalls(S, ABench, "GET", "/" + ReceiptJson, ""); });
  Register("sale/straight, kept alive", [&, Sale](benchmark::State& S) { StraightCalls(S, ABench, true, "POST", "check/sale", Sale); });
  if (Distant)
    Register("sale/straight, new connection",
             [&, Sale](benchmark::State& S) { StraightCalls(S, ABench, false, "POST", "check/sale", Sale); });
  Register("sale/through the connector", [&](benchmark::State& S) { ConnectorCalls(S, ABench, "POST", "/check/sale", kSaleJson); });
}

void PrintFigures(const TKeepingReporter& ATimes) {
  const std::string Distant = std::to_string(kDistantLatencyMs) + " ms/sale/";
  // Time returns 0 for a benchmark that failed or did not run.
  const double Through = ATimes.Time(Distant + "through the connector");
  const double KeptAlive = ATimes.Time(Distant + "straight, kept alive");
  const double NewConnection = ATimes.Time(Distant + "straight, new connection");
  // The connector's own cost, e.g. 1.40 − 0.90 = 0.50 ms.
  const double Added = ATimes.Time("0 ms/sale/through the connector") - ATimes.Time("0 ms/sale/straight, kept alive");
  // Guards both divisions below against a missing straight figure.
  if (KeptAlive <= 0 || NewConnection <= 0) return;
  // For example, 20.8 / 20.4 gives 1.020, within the 1.05 target.
  std::printf("\nsale through the connector at %d ms: %.3f x straight kept alive, %.3f x straight with a new connection"
              " (target: at most 1.05)\n",
              kDistantLatencyMs, Through / KeptAlive, Through / NewConnection);
  std::printf("time the connector adds to a sale at 0 ms: %.2f ms\n", Added);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both sandboxes and both rivonex processes are started before anything is registered. They stay
  // alive until main returns, which the benchmarks' references rely on.
  const TCloudBench Distant(kDistantLatencyMs);
  const TCloudBench Near(0);
  for (const TCloudBench* Bench : {&Distant, &Near}) {
    std::printf("cloud: %s, %d ms added to every answer\n", Bench->Sandbox.BaseUrl().c_str(), Bench->LatencyMs);
    RegisterCalls(*Bench);
  }
  TKeepingReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  // Runs only after every benchmark has reported to Reporter.
  PrintFigures(Reporter);
  benchmark::Shutdown();
  return 0;
}
