#pragma once
#include <string>

namespace common {

// Who is calling, as sent to outside services: the program's version text (four numbers) and the
// run identifier made once at start-up.
struct TAppIdentity {
  std::string Version;
  std::string SessionId;
};

}  // namespace common
