#include "paylink/src/Transport.h"

#include <algorithm>

#include "paylink/src/SerialTransport.h"
#include "paylink/src/TcpTransport.h"

namespace paylink {

std::unique_ptr<comm_transport> MakeTransport(std::string_view AAddress) {
  if (std::count(AAddress.begin(), AAddress.end(), ':') == 1) {
    const std::size_t Colon = AAddress.find(':');
    auto Tcp = std::make_unique<comm_tcp>();
    Tcp->SetParam("address", std::string(AAddress.substr(0, Colon)));
    Tcp->SetParam("port", std::string(AAddress.substr(Colon + 1)));
    return Tcp;
  }
  auto Serial = std::make_unique<comm_rs232>();
  Serial->SetParam("name", std::string(AAddress));
  return Serial;
}

}  // namespace paylink
