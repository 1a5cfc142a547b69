#pragma once
// Recording stand-ins around the connector translation: the engine's hooks and the receipt printer
// write one list of events (keep-alive spans, receipt views, prints) so their order shows, and a
// connector on a loopback port records every request and answers as the test scripts it.

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ConstU.h"
#include "emulator/engine/FiscalBackend.h"
#include "emulator/printing/IReceiptPrinter.h"

namespace quedrintest {

using namespace quedrin;

// Events: "WRK{" and "PRN{" when keep-alive frames start, "}" when they stop, "view <text>" for a
// receipt shown (decoded), "print <text>" (with " qr <data>" when there is a QR code).
class TRecordingHooks final : public IEngineHooks {
 public:
  void KeepAliveDuring(TBusyKind AKind, const std::function<void()>& AWork) override;
  void ViewCheck(std::string_view ABase64) override;
  void WriteTrace(std::string_view AText, common::TTypeMessage ALevel) override;

  void Event(std::string AEvent) { FEvents.push_back(std::move(AEvent)); }
  const std::vector<std::string>& Events() const { return FEvents; }
  // Trace lines as "<level>: <text>", level as the log writes it ("TRACE", "ERROR" ...).
  const std::vector<std::string>& Trace() const { return FTrace; }
  bool Traced(const std::string& ALine) const;
  void Clear();

 private:
  std::vector<std::string> FEvents;
  std::vector<std::string> FTrace;
};

class TRecordingPrinter final : public IReceiptPrinter {
 public:
  explicit TRecordingPrinter(TRecordingHooks& AHooks) : FHooks(AHooks) {}
  void Print(const std::string& AText, const std::string& AQrData) override;

 private:
  TRecordingHooks& FHooks;
};

struct TReceivedRequest {
  std::string FPath;  // without the leading "/"
  httplib::Headers FHeaders;
  std::string FBody;
  std::string Header(const std::string& AName) const;
};

// A connector's local API on a free loopback port. Every POST is recorded and answered with the
// answer set for its path, else 200 "{}".
class TFakeConnector {
 public:
  TFakeConnector();
  ~TFakeConnector();
  TFakeConnector(const TFakeConnector&) = delete;
  TFakeConnector& operator=(const TFakeConnector&) = delete;

  // "http://127.0.0.1:<port>/", as SERVER holds it.
  std::string Server() const;
  void Answer(const std::string& APath, int AStatus, std::string ABody);
  std::vector<TReceivedRequest> Requests() const;
  // The paths of the requests, in order.
  std::vector<std::string> Paths() const;
  void Forget();

 private:
  int FPort;
  httplib::Server FServer;
  std::thread FThread;
  mutable std::mutex FLock;
  std::map<std::string, std::pair<int, std::string>> FAnswers;
  std::vector<TReceivedRequest> FRequests;
};

}  // namespace quedrintest
