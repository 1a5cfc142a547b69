#pragma once
// What a component library exports (with C linkage; nothing is thrown across them):
//
//   platform::IDispatch* ComponentCreateObject(const char* AClassName);
//     A new object of the class, owned by the caller (deleted through IDispatch); null for a
//     class the library does not make or when the object cannot be made.
//   int ComponentRegisterServer(const char* ALibraryPath);
//   int ComponentUnregisterServer(const char* ALibraryPath);
//     Write or remove the library's registry sections (ComponentRegistry.h) for the library at
//     ALibraryPath; 0 on success.

#include <functional>
#include <memory>
#include <span>

#include "platform/Dispatch.h"

#define PLATFORM_COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform {

inline constexpr const char* kCreateObjectSymbol = "ComponentCreateObject";
inline constexpr const char* kRegisterServerSymbol = "ComponentRegisterServer";
inline constexpr const char* kUnregisterServerSymbol = "ComponentUnregisterServer";

using TCreateObjectFunction = IDispatch* (*)(const char* AClassName);
using TRegisterServerFunction = int (*)(const char* ALibraryPath);

// One class a component library makes, registered under its identifier and its versioned
// identifier ("TermBridge.BankLib", "TermBridge.BankLib.1").
struct TComponentClass {
  const char* FProgId;
  const char* FVersionedProgId;
  const char* FClassName;
  std::function<std::unique_ptr<IDispatch>()> FCreate;
};

// The bodies of the three exports for a library making AClasses; none of them raises.
// PLATFORM_COMPONENT_LIBRARY(AClasses) defines the three exports with them.
IDispatch* CreateObjectOf(std::span<const TComponentClass> AClasses, const char* AClassName) noexcept;
int RegisterClasses(std::span<const TComponentClass> AClasses, const char* ALibraryPath) noexcept;
int UnregisterClasses(std::span<const TComponentClass> AClasses) noexcept;

}  // namespace platform

#define PLATFORM_COMPONENT_LIBRARY(AClasses)                                                   \
  PLATFORM_COMPONENT_EXPORT platform::IDispatch* ComponentCreateObject(const char* AClassName) { \
    return platform::CreateObjectOf(AClasses, AClassName);                                       \
  }                                                                                              \
  PLATFORM_COMPONENT_EXPORT int ComponentRegisterServer(const char* ALibraryPath) {              \
    return platform::RegisterClasses(AClasses, ALibraryPath);                                    \
  }                                                                                              \
  PLATFORM_COMPONENT_EXPORT int ComponentUnregisterServer(const char*) { return platform::UnregisterClasses(AClasses); }
