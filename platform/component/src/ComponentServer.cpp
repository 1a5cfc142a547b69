/*
 * Helpers behind the C-linkage exports of a component library, each walking the library's class
 * table. Because they are noexcept, every exception from the registry or a factory is caught,
 * printed to standard error and turned into a null object or status 1.
 */
#include <cstring>
#include <iostream>

#include "platform/ComponentExports.h"
#include "platform/ComponentRegistry.h"

namespace platform {

IDispatch* CreateObjectOf(std::span<const TComponentClass> AClasses, const char* AClassName) noexcept {
  for (const TComponentClass& Class : AClasses) {
    // Class names match byte for byte, unlike program identifiers; a null name matches nothing.
    if (AClassName && std::strcmp(Class.FClassName, AClassName) == 0) {
      try {
        return Class.FCreate().release();
      } catch (const std::exception& E) {
        std::cerr << Class.FClassName << ": " << E.what() << "\n";
        return nullptr;
      }
    }
  }
  return nullptr;
}

int RegisterClasses(std::span<const TComponentClass> AClasses, const char* ALibraryPath) noexcept {
  try {
    for (const TComponentClass& Class : AClasses) {
      RegisterComponentClass(Class.FProgId, ALibraryPath, Class.FClassName);
      // Each call reloads and rewrites the user's registry. A failure stops the loop and leaves
      // the sections already written in place.
      RegisterComponentClass(Class.FVersionedProgId, ALibraryPath, Class.FClassName);
    }
    return 0;
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
}

int UnregisterClasses(std::span<const TComponentClass> AClasses) noexcept {
  try {
    for (const TComponentClass& Class : AClasses) {
      UnregisterComponentClass(Class.FProgId);
      UnregisterComponentClass(Class.FVersionedProgId);
    }
    return 0;
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
}

}  // namespace platform
