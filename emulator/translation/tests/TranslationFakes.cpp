/*
 * Records what the connector translation does to its hooks and printer, and acts as a connector's
 * local HTTP API. Hook calls and prints both append to one event list, so a test sees keep-alive
 * spans, receipt views and prints in the order they happened, while trace calls go to a separate
 * list of level-prefixed lines. The fake connector serves POSTs on a background thread, records
 * each one under a lock, and answers from the per-path table that Answer fills.
 */
#include "emulator/translation/tests/TranslationFakes.h"

#include <algorithm>
#include <stdexcept>

#include "common/Encoding.h"
#include "tests/support/TestSupport.h"

namespace quedrintest {

// The closing "}" is recorded whether AWork returns or throws, and the exception is rethrown, so
// every "WRK{" or "PRN{" is followed by its "}".
void TRecordingHooks::KeepAliveDuring(TBusyKind AKind, const std::function<void()>& AWork) {
  Event(AKind == TBusyKind::bkConnector ? "WRK{" : "PRN{");
  try {
    AWork();
  } catch (...) {
    Event("}");
    throw;
  }
  Event("}");
}

// The event holds the receipt decoded from base64, so tests compare plain text.
void TRecordingHooks::ViewCheck(std::string_view ABase64) { Event("view " + common::Base64Decode(ABase64)); }

void TRecordingHooks::WriteTrace(std::string_view AText, common::TTypeMessage ALevel) {
  FTrace.push_back(std::string(common::TypeMessageText(ALevel)) + ": " + std::string(AText));
}

bool TRecordingHooks::Traced(const std::string& ALine) const {
  return std::find(FTrace.begin(), FTrace.end(), ALine) != FTrace.end();
}

void TRecordingHooks::Clear() {
  FEvents.clear();
  FTrace.clear();
}

void TRecordingPrinter::Print(const std::string& AText, const std::string& AQrData) {
  FHooks.Event("print " + AText + (AQrData.empty() ? "" : " qr " + AQrData));
}

std::string TReceivedRequest::Header(const std::string& AName) const {
  const auto Found = FHeaders.find(AName);
  return Found == FHeaders.end() ? std::string() : Found->second;
}

TFakeConnector::TFakeConnector() : FPort(testsupport::FreeLoopbackPort()) {
  FServer.Post(".*", [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
    std::lock_guard Guard(FLock);
    // The path without its leading "/", which is the form Answer uses as its key.
    const std::string Path = ARequest.path.substr(1);
    FRequests.push_back({Path, ARequest.headers, ARequest.body});
    const auto Found = FAnswers.find(Path);
    // A path with no scripted answer gets status 200 and an empty JSON object.
    const auto& [Status, Body] = Found == FAnswers.end() ? std::pair<int, std::string>{200, "{}"} : Found->second;
    AResponse.status = Status;
    AResponse.set_content(Body, "application/json");
  });
  // listen blocks, so it runs on its own thread; the constructor then waits for the port and
  // throws if the server never opens it.
  FThread = std::thread([this] { FServer.listen("127.0.0.1", FPort); });
  if (!testsupport::WaitForPort(FPort)) throw std::runtime_error("the fake connector did not start");
}

TFakeConnector::~TFakeConnector() {
  // stop makes listen return, which the join below needs in order to finish.
  FServer.stop();
  FThread.join();
}

std::string TFakeConnector::Server() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

void TFakeConnector::Answer(const std::string& APath, int AStatus, std::string ABody) {
  std::lock_guard Guard(FLock);
  FAnswers[APath] = {AStatus, std::move(ABody)};
}

std::vector<TReceivedRequest> TFakeConnector::Requests() const {
  std::lock_guard Guard(FLock);
  // Returns a copy taken under the lock, because the server thread may still be appending
  // requests.
  return FRequests;
}

std::vector<std::string> TFakeConnector::Paths() const {
  std::vector<std::string> Paths;
  for (const TReceivedRequest& Request : Requests()) Paths.push_back(Request.FPath);
  return Paths;
}

void TFakeConnector::Forget() {
  std::lock_guard Guard(FLock);
  FRequests.clear();
}

}  // namespace quedrintest
