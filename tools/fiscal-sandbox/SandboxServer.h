#pragma once
// The fiscal sandbox as a running HTTP server: the cloud API under "/api/v2/" and, beside it, the
// control API that tests use to script faults, set the service's behaviour and read what clients
// sent:
//   POST /sandbox/faults    {"path", "delay_ms", "status", "body" or "refusal", "times"}
//   POST /sandbox/settings  {"clock_offset_s", "cert_days", "ping_retry", ...} (TServiceSettings)
//   POST /sandbox/registers {"num_fiscal", "blocked", "save_cash_in_box"}
//   GET  /sandbox/registers every register's state
//   POST /sandbox/reset     forgets faults, settings, recorded requests and the fiscal state
//   GET  /sandbox/requests  every API request since the last reset (see TRequestJournal)
// Every API request is recorded first, then a scripted fault for its path applies, then a request
// without a token is refused with 401 (but for the log-in, authenticate), then the routes answer.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "common/service/HttpMessage.h"
#include "common/service/HttpService.h"
#include "tools/fiscal-sandbox/SandboxFaults.h"
#include "tools/fiscal-sandbox/SandboxRequest.h"
#include "tools/fiscal-sandbox/SandboxRoutes.h"
#include "tools/fiscal-sandbox/SandboxSettings.h"
#include "tools/fiscal-sandbox/SandboxState.h"

namespace sandbox {

struct TSandboxOptions {
  std::string Host = "127.0.0.1";
  int Port = 0;  // 0: any free port
  std::filesystem::path StateFile{};  // empty: state in memory only
  std::string TaxCheckBase = "https://cabinet.tax.gov.ua";
  common::THttpTls Tls{};  // with a certificate: HTTPS
  int LatencyMs = 0;     // every API answer waits this long, as a distant service's would
};

class TSandboxServer {
public:
  // Binds and starts serving; raises std::runtime_error when the port cannot be bound.
  explicit TSandboxServer(TSandboxOptions AOptions);
  // Stops serving; scripted delays in progress end at once.
  ~TSandboxServer();
  TSandboxServer(const TSandboxServer&) = delete;
  TSandboxServer& operator=(const TSandboxServer&) = delete;

  int Port() const;
  // "http://<host>:<port>", or "https://..." when it serves HTTPS
  std::string BaseUrl() const;

private:
  common::TServiceAnswer Handle(const common::TServiceRequest& ARequest);
  common::TServiceAnswer HandleApi(const TSandboxRequest& ARequest);
  common::TServiceAnswer HandleFaults(const std::string& ABody);
  common::TServiceAnswer HandleSettings(const std::string& ABody);
  common::TServiceAnswer HandleRegisterChange(const std::string& ABody);
  common::TServiceAnswer RegistersAnswer() const;
  common::TServiceAnswer HandleOutage(const std::string& ABody);
  common::TServiceAnswer HandleReset();
  TServiceSettings Settings() const;

  const TSandboxOptions FOptions;
  TSandboxState FState;
  TFaultBook FFaults;
  mutable std::mutex FSettingsLock;
  TServiceSettings FSettings;
  TRequestJournal FJournal;
  std::unique_ptr<common::THttpService> FServer;
};

}  // namespace sandbox
