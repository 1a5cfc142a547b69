/*
 * Member names are lower-cased once when added and again on every lookup, so any ASCII casing of a
 * name finds the same TMember. Properties share the table with methods: a property is a member of
 * no arguments whose FCall wraps the getter.
 */
#include "platform/Dispatch.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

std::string LowerAscii(std::string_view AText) {
  std::string Lower(AText);
  // Taking unsigned char keeps bytes above 127 from reaching std::tolower as negative values.
  std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return char(std::tolower(C)); });
  return Lower;
}

}  // namespace

TVariant TDispatchObject::Invoke(std::string_view AName, const TArguments& AArguments) {
  const TMember& Member = Find(AName);
  // Properties are stored with a count of 0, so reading one with arguments fails here too.
  if (AArguments.size() != Member.FArgumentCount) throw EDispatchError("Invalid number of parameters.");
  return Member.FCall(AArguments);
}

void TDispatchObject::PutProperty(std::string_view AName, const TVariant& AValue) {
  const TMember& Member = Find(AName);
  // Methods are stored without FPut, so writing to a method's name also reports read-only.
  if (!Member.FPut) throw EDispatchError("Property is read-only.");
  Member.FPut(AValue);
}

void TDispatchObject::Advise(TEventHandler AHandler) {
  std::lock_guard Guard(FHandlerLock);
  FHandler = std::move(AHandler);
}

void TDispatchObject::AddMethod(std::string_view AName, std::size_t AArgumentCount, TMethod AMethod) {
  // A second member of the same name, in any casing, replaces the first.
  FMembers[LowerAscii(AName)] = TMember{AArgumentCount, std::move(AMethod), {}};
}

void TDispatchObject::AddProperty(std::string_view AName, std::function<TVariant()> AGet,
                                  std::function<void(const TVariant&)> APut) {
  FMembers[LowerAscii(AName)] =
      TMember{0, [Get = std::move(AGet)](const TArguments&) { return Get(); }, std::move(APut)};
}

void TDispatchObject::FireEvent(std::string_view AName, const TArguments& AArguments) {
  // The handler is copied under the lock and called outside it. It may therefore call Advise
  // itself, and a concurrent Advise does not replace it mid-call.
  TEventHandler Handler;
  {
    std::lock_guard Guard(FHandlerLock);
    Handler = FHandler;
  }
  if (Handler) Handler(AName, AArguments);
}

const TDispatchObject::TMember& TDispatchObject::Find(std::string_view AName) const {
  const auto Found = FMembers.find(LowerAscii(AName));
  if (Found == FMembers.end()) throw EDispatchError("Unknown name.");
  return Found->second;
}

}  // namespace platform
