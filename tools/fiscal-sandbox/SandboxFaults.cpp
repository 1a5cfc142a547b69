/*
 * Parses scripted faults from control JSON and keeps them in a mutex-guarded book that the API
 * side consults per request. One condition variable serves both waits. HoldDuringOutage sleeps
 * until the outage flag drops or the book shuts down, and Delay sleeps out a scripted delay unless
 * shutdown comes first. SetOutage, Clear and ShutDown change the flags under the lock and then
 * notify every waiter.
 */
#include "tools/fiscal-sandbox/SandboxFaults.h"

#include <chrono>
#include <stdexcept>

#include "tools/fiscal-sandbox/SandboxMembers.h"
#include "tools/fiscal-sandbox/SandboxRefusals.h"

namespace sandbox {

using namespace common;

TFault ParseFault(std::string_view AJsonText) {
  const std::optional<TJsonValue> Json = ParseJson(AJsonText);
  if (!Json || !Json->IsObject()) throw std::invalid_argument("a fault is a JSON object");
  const TJsonValue* Path = Json->Find("path");
  if (!Path || !Path->IsString() || Path->Text().empty()) throw std::invalid_argument("path is required");
  TFault Fault;
  Fault.Path = Path->Text();
  Fault.DelayMs = IntMember(*Json, "delay_ms").value_or(0);
  Fault.Status = IntMember(*Json, "status").value_or(0);
  Fault.Times = IntMember(*Json, "times").value_or(1);
  if (const TJsonValue* Body = Json->Find("body"))
    Fault.Body = Body->IsString() ? Body->Text() : WriteJson(*Body);
  if (const TJsonValue* Name = Json->Find("refusal")) {
    const std::optional<TRefusalKind> Kind = Name->IsString() ? RefusalNamed(Name->Text()) : std::nullopt;
    if (!Kind) throw std::invalid_argument("refusal must name a refusal of the service");
    // A refusal fills both status and body from the table, so giving either one alongside it is
    // rejected rather than letting one override the other.
    if (Json->Find("status") || Json->Find("body")) throw std::invalid_argument("refusal stands for status and body");
    const ERefusal Named = Refusal(*Kind);
    Fault.Status = Named.Status();
    Fault.Body = WriteJson(Named.Json());
  }
  if (Fault.DelayMs < 0) throw std::invalid_argument("delay_ms must not be negative");
  if (Fault.Status != 0 && (Fault.Status < 100 || Fault.Status > 599))
    throw std::invalid_argument("status must be an HTTP status");
  // With 0, Take's countdown would never reach removal; a negative count is the only way to ask
  // for every request.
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
    // The copy is taken before counting down, so its Times is the count before this use. A fault
    // with Times 2 is returned twice and erased on the second Take, while a negative one stays.
    if (It->Times > 0 && --It->Times == 0) FFaults.erase(It);
    return Fault;
  }
  return std::nullopt;
}

void TFaultBook::Clear() {
  std::lock_guard Guard(FLock);
  FFaults.clear();
  FOutage = false;
  FShutDownEvent.notify_all();
}

void TFaultBook::SetOutage(bool AOn) {
  {
    std::lock_guard Guard(FLock);
    FOutage = AOn;
  }
  FShutDownEvent.notify_all();
}

bool TFaultBook::HoldDuringOutage() {
  std::unique_lock Guard(FLock);
  if (!FOutage) return false;
  FShutDownEvent.wait(Guard, [this] { return FShutDown || !FOutage; });
  return true;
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
