#include "termbridge/link/LinkError.h"

#include <cstdio>
#include <cstring>

namespace termbridge {

// Read timeouts are recognised by comparing text, so kReadTimeout must stay exactly the text
// raised for them.
bool ELinkError::IsReadTimeout() const noexcept { return std::strcmp(what(), linktext::kReadTimeout) == 0; }

ELinkError ReceivingError(long ACode) {
  char Text[64];
  std::snprintf(Text, sizeof Text, linktext::kReceivingErrorFormat, ACode);
  return ELinkError(Text);
}

}  // namespace termbridge
