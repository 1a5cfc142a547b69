#include "tools/fiscal-sandbox/SandboxFaults.h"

#include <chrono>
#include <stdexcept>

#include "common/Numbers.h"

namespace sandbox {

using namespace common;

namespace {

int IntMember(const TJsonValue& AObject, std::string_view AName, int ADefault) {
  const TJsonValue* Value = AObject.Find(AName);
  if (!Value || Value->IsNull()) return ADefault;
  if (!Value->IsNumber()) throw std::invalid_argument(std::string(AName) + " must be a number");
  try {
    return static_cast<int>(TextToInt(Value->Text()));
  } catch (const EConvertError&) {
    throw std::invalid_argument(std::string(AName) + " must be a whole number");
  }
}

}  // namespace

TFault ParseFault(std::string_view AJsonText) {
  const std::optional<TJsonValue> Json = ParseJson(AJsonText);
  if (!Json || !Json->IsObject()) throw std::invalid_argument("a fault is a JSON object");
  const TJsonValue* Path = Json->Find("path");
  if (!Path || !Path->IsString() || Path->Text().empty()) throw std::invalid_argument("path is required");
  TFault Fault;
  Fault.Path = Path->Text();
  Fault.DelayMs = IntMember(*Json, "delay_ms", 0);
  Fault.Status = IntMember(*Json, "status", 0);
  Fault.Times = IntMember(*Json, "times", 1);
  if (const TJsonValue* Body = Json->Find("body"))
    Fault.Body = Body->IsString() ? Body->Text() : WriteJson(*Body);
  if (Fault.DelayMs < 0) throw std::invalid_argument("delay_ms must not be negative");
  if (Fault.Status != 0 && (Fault.Status < 100 || Fault.Status > 599))
    throw std::invalid_argument("status must be an HTTP status");
  if (Fault.Times == 0) throw std::invalid_argument("times must not be 0");
  return Fault;
}

void TFaultBook::Add(TFault AFault) {
  std::lock_guard Guard(FLock);
  FFaults.push_back(std::move(AFault));
}

std::optional<TFault> TFaultBook::Take(const std::string& APath) {
  std::lock_guard Guard(FLock);
  for (auto It = FFaults.begin(); It != FFaults.end(); ++It) {
    if (It->Path != APath) continue;
    TFault Fault = *It;
    if (It->Times > 0 && --It->Times == 0) FFaults.erase(It);
    return Fault;
  }
  return std::nullopt;
}

void TFaultBook::Clear() {
  std::lock_guard Guard(FLock);
  FFaults.clear();
}

void TFaultBook::Delay(int AMilliseconds) {
  std::unique_lock Guard(FLock);
  FShutDownEvent.wait_for(Guard, std::chrono::milliseconds(AMilliseconds), [this] { return FShutDown; });
}

void TFaultBook::ShutDown() {
  {
    std::lock_guard Guard(FLock);
    FShutDown = true;
  }
  FShutDownEvent.notify_all();
}

}  // namespace sandbox
