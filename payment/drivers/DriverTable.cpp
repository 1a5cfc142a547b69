#include "payment/drivers/DriverTable.h"

#include <string>

#include "common/Errors.h"
#include "payment/drivers/TTerminal_Kalmex.h"
#include "payment/drivers/TTerminal_KalmexActive.h"
#include "payment/drivers/TTerminal_KalmexJson.h"
#include "payment/drivers/TTerminal_VirtualTest.h"

namespace payment {

std::unique_ptr<IPosDevice> CreateDriver(int AIndex) {
  switch (AIndex) {
    case kVirtualTerminal:
      return std::make_unique<TTerminal_VirtualTest>();
    case kPaylinkTerminal:
      return std::make_unique<TTerminal_Kalmex>();
    case kJsonTerminal:
      return std::make_unique<TTerminal_KalmexJson>();
    case kActiveXTerminal:
      return std::make_unique<TTerminal_KalmexActive>();
    case 1:
    case 2:
      throw common::EOperationError("Драйвер термінала \"" + std::string(kTerminalNames[AIndex]) +
                                    "\" недоступний у цій збірці");
    default:
      throw common::EOperationError("Unknown index " + std::to_string(AIndex));
  }
}

}  // namespace payment
