#include "connector/remote/Gzip.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace rivonex::remote {

namespace {

// zlib's window bits plus 16: the gzip wrapper instead of the zlib one.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

std::string GzipCompress(std::string_view ABytes) {
  // One deflate call takes at most 4 GiB.
  if (ABytes.size() > std::numeric_limits<uInt>::max()) throw std::runtime_error("gzip: too much data");
  z_stream Stream{};
  if (deflateInit2(&Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2 failed");
  std::string Out(deflateBound(&Stream, uLong(ABytes.size())), '\0');
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ABytes.data()));
  Stream.avail_in = uInt(ABytes.size());
  Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
  Stream.avail_out = uInt(Out.size());
  const int Result = deflate(&Stream, Z_FINISH);
  Out.resize(Stream.total_out);
  deflateEnd(&Stream);
  if (Result != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
  return Out;
}

}  // namespace rivonex::remote
