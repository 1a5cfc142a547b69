#pragma once
// PNG images in memory: writing a grey bitmap and reading any PNG into plain 8-bit samples.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivonex::render {

// 8-bit samples, rows top to bottom without padding: one sample a pixel (grey) or three (RGB).
struct TPixmap {
  int Width = 0;
  int Height = 0;
  bool Colour = false;
  std::vector<uint8_t> Samples;
};

// The side in pixels beyond which a PNG is refused: far above any picture a receipt carries, low
// enough that a forged header cannot make the reader ask for gigabytes.
inline constexpr int kMaxPngSide = 4096;

// The PNG file of a grey pixmap (Colour false). Raises std::runtime_error when libpng fails.
std::string EncodeGreyPng(const TPixmap& APixmap);

// The pixels of a PNG file of any colour type, depth or interlacing: grey stays grey, everything
// else becomes RGB, and transparency is laid on white. Raises std::runtime_error for a file that is
// not a valid PNG or is wider or taller than kMaxPngSide.
TPixmap DecodePng(std::string_view APng);

}  // namespace rivonex::render
