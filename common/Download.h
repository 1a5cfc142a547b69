#pragma once
// Artefact downloads (receipt QR, PDF, text) from the cloud service.

#include <string>

#include "common/AppIdentity.h"
#include "common/ParamList.h"

namespace common {

// GET AUrl with the program's identification headers; with AList, its token travels in
// "authorization" when it is a Bearer token (other tokens belong in the URL's query) and its
// developer-id in "developer-id". True only for status 200, when ABody holds the bytes; otherwise
// ABody is cleared. Raises EHttpTransportError when no answer arrived.
bool DownloadToStream(const std::string& AUrl, const TParamList* AList, const TAppIdentity& AIdentity,
                      std::string& ABody);

}  // namespace common
