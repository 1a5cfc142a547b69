#pragma once
// How stored secrets appear in the remote channel's answers: support may tell tokens apart, but
// never read one whole.

#include <string>
#include <string_view>

namespace rivonex::remote {

// A token as its first and last 4 characters with "..." between ("abcd...wxyz"); a token of 8
// characters or fewer as "***". An authorisation scheme in front ("Bearer ", "Basic ") is kept and
// the credential after it masked.
std::string MaskToken(std::string_view AToken);

// A stored request (base64 of its parameter list) with every secret's value masked, in base64
// again: a line whose name holds "token" by MaskToken, any other secret's (a password, as the log
// writer tells them) as "***". Every other byte stays as it was. A text that is not base64 is
// returned as it is.
std::string MaskStoredRequest(std::string_view ABase64);

}  // namespace rivonex::remote
