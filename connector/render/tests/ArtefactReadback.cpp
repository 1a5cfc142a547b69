#include "connector/render/tests/ArtefactReadback.h"

#include <fstream>
#include <stdexcept>

#include "connector/render/PngImage.h"
#include "tests/support/TestSupport.h"

namespace rivonex::render::testing {

namespace {

using testsupport::CommandOutput;

std::string Quoted(const std::filesystem::path& APath) { return "'" + APath.string() + "'"; }

std::string WithoutLineEnd(std::string AText) {
  while (!AText.empty() && (AText.back() == '\n' || AText.back() == '\r')) AText.pop_back();
  return AText;
}

std::string ScanFile(const std::filesystem::path& APng) {
  return WithoutLineEnd(CommandOutput("zbarimg --raw -q " + Quoted(APng) + " 2>/dev/null"));
}

}  // namespace

std::string ScanPng(const std::filesystem::path& AFolder, const std::string& APng) {
  constexpr int kScale = 4;
  const TPixmap Source = DecodePng(APng);
  if (Source.Colour) throw std::runtime_error("a grey PNG was expected");
  TPixmap Scaled{Source.Width * kScale, Source.Height * kScale, false, {}};
  Scaled.Samples.resize(size_t(Scaled.Width) * size_t(Scaled.Height));
  for (int Y = 0; Y < Scaled.Height; ++Y)
    for (int X = 0; X < Scaled.Width; ++X)
      Scaled.Samples[size_t(Y) * size_t(Scaled.Width) + size_t(X)] =
          Source.Samples[size_t(Y / kScale) * size_t(Source.Width) + size_t(X / kScale)];
  const std::filesystem::path File = AFolder / "scaled.png";
  const std::string Bytes = EncodeGreyPng(Scaled);
  std::ofstream(File, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
  return ScanFile(File);
}

}  // namespace rivonex::render::testing
