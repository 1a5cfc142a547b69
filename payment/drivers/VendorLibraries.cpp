/*
 * Helpers shared by the vendor-library drivers. PortNumber turns the settings' zero-based index
 * into the library's one-based port, so index 2 gives COM3 and the unset index -1 gives 0.
 * CreateRegisteredComponent checks the registry before creating the component and rethrows
 * platform::EComponentError as common::EOperationError, so drivers handle a single error type.
 */
#include "payment/drivers/VendorLibraries.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "common/Errors.h"
#include "payment/context/Context.h"
#include "payment/settings/TSettings.h"
#include "platform/ComponentRegistry.h"

namespace payment::vendor {

int PortNumber() { return Context().Settings().ComPortInd() + 1; }

std::int64_t Kopecks(double AHryvnias) { return static_cast<std::int64_t>(std::nearbyint(AHryvnias * 100)); }

void RefuseWhileWaiting(bool AIsWaitResponse) {
  if (AIsWaitResponse) throw common::EOperationError(std::string(kBusyText));
}

void PauseBetweenPolls() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

std::unique_ptr<platform::IDispatch> CreateRegisteredComponent(std::string_view AProgId) {
  if (!platform::IsComponentRegistered(AProgId))
    throw common::EOperationError("COM об'єкт " + std::string(AProgId) + " не зареєстрований!");
  try {
    return platform::CreateComponent(AProgId);
  } catch (const platform::EComponentError& E) {
    throw common::EOperationError(E.what());
  }
}

}  // namespace payment::vendor
