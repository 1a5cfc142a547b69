/*
 * Converts between TPixmap and PNG bytes through libpng's simplified png_image interface.
 * EncodeGreyPng asks libpng for the needed memory size, then writes into a buffer of that size.
 * DecodePng reads the header and rejects oversized images before any allocation. It then requests
 * 8-bit grey or RGB output, while TPngReadScope releases libpng's read state on every exit.
 */
#include "connector/render/PngImage.h"

#include <png.h>

#include <stdexcept>

namespace rivonex::render {

namespace {

// libpng's simplified interface keeps its error text in the image record.
std::runtime_error PngError(const char* AWhat, const png_image& AImage) {
  // libpng fills message in the image record when one of these calls returns zero.
  return std::runtime_error(std::string(AWhat) + ": " + AImage.message);
}

// Releases what libpng holds when reading stops early (a no-op once png_image_finish_read ran).
struct TPngReadScope {
  png_image& Image;
  ~TPngReadScope() { png_image_free(&Image); }
};

}  // namespace

std::string EncodeGreyPng(const TPixmap& APixmap) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(APixmap.Width);
  Image.height = png_uint_32(APixmap.Height);
  Image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t Size = 0;
  // The macro stores the byte count it needs in Size. A row stride of 0 means packed rows, which
  // matches TPixmap.
  if (!png_image_write_get_memory_size(Image, Size, 0, APixmap.Samples.data(), 0, nullptr))
    throw PngError("PNG cannot be written", Image);
  std::string Png(Size, '\0');
  if (!png_image_write_to_memory(&Image, Png.data(), &Size, 0, APixmap.Samples.data(), 0, nullptr))
    throw PngError("PNG cannot be written", Image);
  // The write call sets Size to the bytes actually written, and the string is trimmed to that.
  Png.resize(Size);
  return Png;
}

TPixmap DecodePng(std::string_view APng) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  // Created before begin_read so that a failure there is released too.
  TPngReadScope Scope{Image};
  if (!png_image_begin_read_from_memory(&Image, APng.data(), APng.size())) throw PngError("PNG cannot be read", Image);
  // Checked from the header alone, before the sample buffer is sized.
  if (Image.width > png_uint_32(kMaxPngSide) || Image.height > png_uint_32(kMaxPngSide))
    throw std::runtime_error("PNG is too large: " + std::to_string(Image.width) + " x " + std::to_string(Image.height) +
                             " pixels");
  TPixmap Pixmap;
  Pixmap.Width = int(Image.width);
  Pixmap.Height = int(Image.height);
  // Any colour format reads as RGB and anything else as grey. PNG_IMAGE_SIZE then sizes the buffer
  // for that format: 41 × 41 grey gives 1681 bytes.
  Pixmap.Colour = (Image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  Image.format = Pixmap.Colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  Pixmap.Samples.resize(PNG_IMAGE_SIZE(Image));
  // Since neither output format has alpha, libpng composes transparency onto this white
  // background.
  const png_color White{0xFF, 0xFF, 0xFF};
  if (!png_image_finish_read(&Image, &White, Pixmap.Samples.data(), 0, nullptr))
    throw PngError("PNG cannot be read", Image);
  return Pixmap;
}

}  // namespace rivonex::render
