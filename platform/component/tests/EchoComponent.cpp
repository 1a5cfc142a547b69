// A component library for the tests: class CEcho ("Test.Echo") with a method of each kind, a
// read-write and a read-only property, an event and a failing member.
#include <stdexcept>

#include "platform/ComponentExports.h"

namespace {

using platform::TArguments;
using platform::TVariant;

class CEcho final : public platform::TDispatchObject {
public:
  CEcho() {
    AddMethod("Add", 2, [](const TArguments& A) { return TVariant(A[0].As<std::int32_t>() + A[1].As<std::int32_t>()); });
    AddMethod("Quote", 1, [](const TArguments& A) { return TVariant("[" + A[0].AsString() + "]"); });
    AddMethod("Complete", 1, [this](const TArguments& A) {
      FireEvent("OnDone", {A[0]});
      return TVariant();
    });
    AddMethod("Fail", 0, [](const TArguments&) -> TVariant { throw std::runtime_error("failed on purpose"); });
    AddProperty("Name", [this] { return TVariant(FName); }, [this](const TVariant& V) { FName = V.AsString(); });
    AddProperty("Kind", [] { return TVariant(7); });
  }

private:
  std::string FName = "echo";
};

const platform::TComponentClass kClasses[] = {
    {"Test.Echo", "Test.Echo.1", "CEcho", [] { return std::make_unique<CEcho>(); }}};

}  // namespace

PLATFORM_COMPONENT_LIBRARY(kClasses)
