/*
 * Maps a settings index to a new driver of that model. Each case only constructs the driver, so a
 * connection failure comes from that driver's constructor and passes to the caller.
 */
#include "payment/drivers/DriverTable.h"

#include <string>

#include "common/Errors.h"
#include "payment/drivers/TTerminal_Kalmex.h"
#include "payment/drivers/TTerminal_KalmexActive.h"
#include "payment/drivers/TTerminal_KalmexJson.h"
#include "payment/drivers/TTerminal_Norvel_NT250.h"
#include "payment/drivers/TTerminal_Norvel_NT250_Bank.h"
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
    case kSignLibTerminal:
      return std::make_unique<TTerminal_Norvel_NT250>();
    case kBankLibTerminal:
      return std::make_unique<TTerminal_Norvel_NT250_Bank>();
    default:
      // Any other index, such as 6 or a negative one, raises here. The controller logs this as
      // "TTerminalController: Unknown index 6".
      throw common::EOperationError("Unknown index " + std::to_string(AIndex));
  }
}

}  // namespace payment
