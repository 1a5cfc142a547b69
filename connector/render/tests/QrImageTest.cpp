/*
 * Checks QrPngBase64, which encodes text into a QR symbol and returns it as a grayscale PNG in
 * Base64. The PNG holds one pixel per module with a four-module white quiet zone. The checks cover
 * the image size at the points where one version more is needed, black and white pixels with the
 * finder corners in place, a scanner reading the text back, Base64 without line breaks, and errors
 * for text no symbol can hold.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/Encoding.h"
#include "connector/render/PngImage.h"
#include "connector/render/QrImage.h"
#include "connector/render/tests/ArtefactReadback.h"
#include "tests/support/TestSupport.h"

using namespace rivonex::render;
using namespace rivonex::render::testing;

namespace {

// Width and height as the PNG's header (IHDR, right after the 8-byte signature) states them.
std::pair<uint32_t, uint32_t> PngHeaderSize(const std::string& APng) {
  // at() throws on a PNG shorter than 24 bytes instead of reading past it.
  const auto BigEndian = [&](size_t AAt) {
    uint32_t Value = 0;
    for (size_t Index = 0; Index < 4; ++Index) Value = Value << 8 | uint8_t(APng.at(AAt + Index));
    return Value;
  };
  // The IHDR type sits at bytes 12 to 15; width and height follow it as big-endian words at 16 and
  // 20.
  EXPECT_EQ(APng.substr(12, 4), "IHDR");
  return {BigEndian(16), BigEndian(20)};
}

const std::string kLink =
    "https://cabinet.tax.gov.ua/cashregs/check/?mac=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"
    "&date=20240512&time=170809&id=123456789&sm=1250.50&fn=4000000001";

struct TSymbolCase {
  const char* Name;
  std::string Text;
  uint32_t Side;  // modules of the symbol (17 + 4 x version) + 2 x 4 of quiet zone
};

TEST(QrPngBase64, ImageIsOnePixelPerModuleWithAFourModuleQuietZone) {
  // Capacities of level L: version 1 holds 41 digits, 25 upper-case alphanumerics or 17 bytes;
  // version 40 holds 2953 bytes. Digits and capitals fit only when the encoder picks their modes.
  const TSymbolCase kCases[] = {
      {"41 digits: version 1", std::string(41, '7'), 29},
      {"42 digits: version 2", std::string(42, '7'), 33},
      {"25 capitals: version 1", std::string(25, 'K'), 29},
      {"26 capitals: version 2", std::string(26, 'K'), 33},
      {"17 bytes: version 1", std::string(17, 'k'), 29},
      {"18 bytes: version 2", std::string(18, 'k'), 33},
      {"2953 bytes: version 40", std::string(2953, 'k'), 185},
  };
  for (const TSymbolCase& Case : kCases) {
    const std::string Png = common::Base64Decode(QrPngBase64(Case.Text));
    EXPECT_EQ(PngHeaderSize(Png), std::make_pair(Case.Side, Case.Side)) << Case.Name;
  }
}

TEST(QrPngBase64, PixelsAreBlackOrWhiteWithAWhiteBorderAndTheFinderCornersBlack) {
  const TPixmap Pixmap = DecodePng(common::Base64Decode(QrPngBase64(kLink)));
  // The picture must be grayscale, and with one sample per pixel the index is y × side + x.
  ASSERT_FALSE(Pixmap.Colour);
  const int Side = Pixmap.Width;
  ASSERT_EQ(Pixmap.Height, Side);
  const auto At = [&](int AX, int AY) { return Pixmap.Samples[size_t(AY) * size_t(Side) + size_t(AX)]; };
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X) {
      ASSERT_TRUE(At(X, Y) == 0x00 || At(X, Y) == 0xFF) << X << "," << Y;
      // The four outer pixels on every side form the quiet zone and must all be white.
      const bool QuietZone = X < 4 || Y < 4 || X >= Side - 4 || Y >= Side - 4;
      if (QuietZone) {
        ASSERT_EQ(At(X, Y), 0xFF) << X << "," << Y;
      }
    }
  // The outer corners of the three finder patterns.
  EXPECT_EQ(At(4, 4), 0x00);
  EXPECT_EQ(At(Side - 5, 4), 0x00);
  EXPECT_EQ(At(4, Side - 5), 0x00);
}

TEST(QrPngBase64, ScannerReadsTheTextBack) {
  testsupport::TTempDir Dir;
  // An empty mac and sum, and Cyrillic text in UTF-8, must scan back byte for byte.
  for (const std::string& Text : {kLink, std::string("https://cabinet.tax.gov.ua/cashregs/check/?mac=&date=20240101"
                                                      "&time=000000&id=1&sm=&fn=4000000001"),
                                  std::string("Чек №17 ґ")})
    EXPECT_EQ(ScanPng(Dir.Path(), common::Base64Decode(QrPngBase64(Text))), Text);
}

TEST(QrPngBase64, Base64IsOneLine) {
  const std::string Base64 = QrPngBase64(std::string(2953, 'k'));
  EXPECT_GT(Base64.size(), 1000u);
  // The Base64 comes as one unbroken line, so it can be passed on without taking wrapped line
  // breaks out.
  EXPECT_EQ(Base64.find_first_of("\r\n"), std::string::npos);
}

TEST(QrPngBase64, TextNoSymbolHoldsRaisesInsteadOfCrashing) {
  // Empty text, one byte more than version 40 holds, and text with a NUL each raise runtime_error.
  const std::string kTexts[] = {"", std::string(2954, 'k'), std::string("a\0b", 3)};
  for (const std::string& Text : kTexts) EXPECT_THROW(QrPngBase64(Text), std::runtime_error) << Text.size();
}

}  // namespace
