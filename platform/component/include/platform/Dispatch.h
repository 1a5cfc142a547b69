#pragma once
// The late-bound interface of a component object: members are called and properties read or
// written by name, matched without regard to ASCII case, with variant arguments. Objects made by
// a component library (ComponentRegistry.h) are used only through it.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Variant.h"

namespace platform {

// An event of the object: its name and arguments. Called on whichever thread raises the event.
using TEventHandler = std::function<void(std::string_view AEvent, const TArguments& AArguments)>;

class IDispatch {
public:
  virtual ~IDispatch() = default;
  // Calls method AName, or reads property AName (then AArguments is empty). Raises
  // EDispatchError for an unknown name, a wrong number of arguments or a value that does not
  // convert; the member's own failures as the member raises them.
  virtual TVariant Invoke(std::string_view AName, const TArguments& AArguments = {}) = 0;
  // Writes property AName; raises as Invoke does.
  virtual void PutProperty(std::string_view AName, const TVariant& AValue) = 0;
  // Sends the object's events to AHandler from now on (an empty handler stops them).
  virtual void Advise(TEventHandler AHandler) = 0;
};

// IDispatch over a table of members that the derived class fills in its constructor.
// Thread-safe as far as the members themselves are: the table is not changed after construction
// and the event handler is guarded.
class TDispatchObject : public IDispatch {
public:
  TVariant Invoke(std::string_view AName, const TArguments& AArguments = {}) override;
  void PutProperty(std::string_view AName, const TVariant& AValue) override;
  void Advise(TEventHandler AHandler) override;

protected:
  using TMethod = std::function<TVariant(const TArguments&)>;
  // A method taking exactly AArgumentCount arguments.
  void AddMethod(std::string_view AName, std::size_t AArgumentCount, TMethod AMethod);
  // A property; without APut it is read-only.
  void AddProperty(std::string_view AName, std::function<TVariant()> AGet,
                   std::function<void(const TVariant&)> APut = {});
  // Calls the advised handler, if any.
  void FireEvent(std::string_view AName, const TArguments& AArguments);

private:
  struct TMember {
    std::size_t FArgumentCount = 0;
    TMethod FCall;
    std::function<void(const TVariant&)> FPut;
  };
  const TMember& Find(std::string_view AName) const;

  std::map<std::string, TMember> FMembers;  // by lower-case name
  std::mutex FHandlerLock;
  TEventHandler FHandler;
};

}  // namespace platform
