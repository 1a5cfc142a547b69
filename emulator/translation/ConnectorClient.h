#pragma once
// Quedrin's calls of the connector's local API: a JSON POST to SERVER + path with Quedrin's identity
// headers. SERVER and DEV_ID are read for every call, as the window may change them.

#include <string>
#include <string_view>

#include "emulator/settings/TSettings.h"

namespace quedrin {

struct TConnectorAnswer {
  // The connector answered with status 200.
  bool FSuccess = false;
  std::string FText;
};

// The developer-id header of a DEV_ID: "Quedrin" for the program's own identifier (in any letter
// case), else "QD:" + DEV_ID.
std::string DeveloperId(std::string_view ADevId);

class TConnectorClient {
 public:
  // AVersion: the program's version, four dot-separated numbers (the "quedrin-ver" header).
  // ASettings must outlive the client.
  TConnectorClient(TSettings& ASettings, std::string AVersion) : FSettings(ASettings), FVersion(std::move(AVersion)) {}

  // Posts ABody (JSON, UTF-8) to SERVER + APath: 10 s to connect, 45 s for the answer. Raises
  // common::EHttpTransportError when no answer came (no connection, time-out).
  TConnectorAnswer Post(std::string_view APath, std::string ABody);

 private:
  TSettings& FSettings;
  const std::string FVersion;
};

}  // namespace quedrin
