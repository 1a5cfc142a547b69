#include "payment/drivers/DriverTable.h"

#include <string>

#include "common/Errors.h"
#include "payment/drivers/TTerminal_KalmexJson.h"
#include "payment/drivers/TTerminal_Norvel_NT250.h"
#include "payment/drivers/TTerminal_Norvel_NT250_Bank.h"
#include "payment/drivers/TTerminal_VirtualTest.h"

namespace payment {

std::unique_ptr<IPosDevice> CreateDriver(int AIndex) {
  switch (AIndex) {
    case kVirtualTerminal:
      return std::make_unique<TTerminal_VirtualTest>();
    case kJsonTerminal:
      return std::make_unique<TTerminal_KalmexJson>();
    case 1:
      return std::make_unique<TTerminal_Norvel_NT250>();
    case 2:
      return std::make_unique<TTerminal_Norvel_NT250_Bank>();
    case 3:
    case 5:
      throw common::EOperationError("Драйвер термінала \"" + std::string(kTerminalNames[AIndex]) +
                                    "\" недоступний у цій збірці");
    default:
      throw common::EOperationError("Unknown index " + std::to_string(AIndex));
  }
}

}  // namespace payment
