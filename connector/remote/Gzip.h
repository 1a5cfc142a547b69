#pragma once
// gzip (deflate in a gzip wrapper) of a byte string.

#include <string>
#include <string_view>

namespace rivonex::remote {

// The gzip member of ABytes at zlib's default level. Raises std::runtime_error when zlib fails.
std::string GzipCompress(std::string_view ABytes);

}  // namespace rivonex::remote
