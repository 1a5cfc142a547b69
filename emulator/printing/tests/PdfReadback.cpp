/*
 * Test helpers that run the poppler tools and zbarimg as shell commands and parse their text
 * output into lines, word boxes, font names, decoded codes and the box of dark pixels. Render is
 * the shared step for the pixel helpers: it rasterises the first page, cropped when asked, at 300
 * dpi into a file beside the PDF. ScanCodes feeds that file to zbarimg, and InkBox reads it as a
 * binary PGM. Points and Pixels convert between the PDF's points and those raster pixels, so crops
 * and boxes line up with the coordinates pdftotext reports.
 */
#include "emulator/printing/tests/PdfReadback.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "tests/support/TestSupport.h"
#include "tests/support/ToolOutput.h"

namespace quedrin::testing {

namespace {

using namespace testsupport;

// Every render uses this resolution: 72 / 300 = 0.24 points a pixel.
constexpr double kScanDotsPerInch = 300;
// Grey levels that count as ink.
constexpr int kDarkBelow = 128;

double Points(int APixels) { return APixels * 72.0 / kScanDotsPerInch; }
// Rounds to the nearest pixel: 10 points is 41.67 pixels, which becomes 42.
int Pixels(double APoints) { return static_cast<int>(std::lround(APoints * kScanDotsPerInch / 72.0)); }

// The first page (AArea of it when given) as a picture in the format of a pdftoppm option.
std::filesystem::path Render(const std::filesystem::path& APdf, const std::optional<TBox>& AArea,
                             const std::string& AFormat) {
  // The picture lies beside the PDF, named after its stem plus "-page", and pdftoppm adds the
  // extension under -singlefile. Each render overwrites the one before.
  const std::filesystem::path Root = APdf.parent_path() / (APdf.stem().string() + "-page");
  std::string Crop;
  // pdftoppm takes the crop's corner and its width and height in raster pixels, so the box's edges
  // are turned into a size.
  if (AArea)
    Crop = " -x " + std::to_string(Pixels(AArea->Left)) + " -y " + std::to_string(Pixels(AArea->Top)) + " -W " +
           std::to_string(Pixels(AArea->Right - AArea->Left)) + " -H " +
           std::to_string(Pixels(AArea->Bottom - AArea->Top));
  // Renders only the first page, and discards pdftoppm's error output.
  CommandOutput("pdftoppm -r " + std::to_string(int(kScanDotsPerInch)) + Crop + " -f 1 -l 1 -singlefile " + AFormat +
                " " + Quoted(APdf) + " " + Quoted(Root) + " 2>/dev/null");
  // Must match the extension pdftoppm writes: .png for -png, .pgm for -gray.
  return Root.string() + (AFormat == "-png" ? ".png" : ".pgm");
}

}  // namespace

std::vector<std::string> PdfLines(const std::filesystem::path& APdf) {
  std::vector<std::string> Lines;
  for (const std::string& Line :
       OutputLines(CommandOutput("pdftotext -layout -enc UTF-8 " + Quoted(APdf) + " - 2>/dev/null"))) {
    std::string Spaced;
    // Tokens splits on blanks, so the padding that -layout adds collapses to single spaces and
    // both ends lose their blanks. "Каса 1   Чек" becomes "Каса 1 Чек".
    for (const std::string& Word : Tokens(Line)) Spaced += (Spaced.empty() ? "" : " ") + Word;
    Lines.push_back(Spaced);
  }
  // A form feed ends the page.
  while (!Lines.empty() && (Lines.back().empty() || Lines.back() == "\f")) Lines.pop_back();
  return Lines;
}

std::vector<TPdfWord> PdfWords(const std::filesystem::path& APdf) {
  // <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>, one a line
  constexpr std::string_view kWordEnd = "</word>";
  std::vector<TPdfWord> Words;
  for (const std::string& Line : OutputLines(CommandOutput("pdftotext -bbox " + Quoted(APdf) + " - 2>/dev/null"))) {
    std::string_view Element = Line;
    // Skips the indentation. When a line is all blanks, the npos from find_first_not_of is clamped
    // to the size and leaves an empty view.
    Element.remove_prefix(std::min(Element.find_first_not_of(' '), Element.size()));
    if (!Element.starts_with("<word ") || !Element.ends_with(kWordEnd)) continue;
    // The word is the text between the first ">" and the closing tag, passed through XmlText.
    const size_t TextStart = Element.find('>') + 1;
    const std::string_view Text = Element.substr(TextStart, Element.size() - TextStart - kWordEnd.size());
    Words.push_back({XmlText(std::string(Text)),
                     {NumberAttribute(Element, "xMin"), NumberAttribute(Element, "yMin"),
                      NumberAttribute(Element, "xMax"), NumberAttribute(Element, "yMax")}});
  }
  return Words;
}

std::vector<std::string> PdfFontNames(const std::filesystem::path& APdf) {
  // Two heading lines, then the name first on each line.
  std::vector<std::string> Names;
  const std::vector<std::string> Lines = OutputLines(CommandOutput("pdffonts " + Quoted(APdf) + " 2>/dev/null"));
  // Starts at index 2 to skip the two heading lines; at(0) throws on a line without tokens.
  for (size_t Index = 2; Index < Lines.size(); ++Index) Names.push_back(Tokens(Lines[Index]).at(0));
  return Names;
}

std::vector<std::string> ScanCodes(const std::filesystem::path& APdf, const std::optional<TBox>& AArea) {
  const std::filesystem::path Picture = Render(APdf, AArea, "-png");
  return OutputLines(CommandOutput("zbarimg --raw -q " + Quoted(Picture) + " 2>/dev/null"));
}

std::optional<TBox> InkBox(const std::filesystem::path& APdf, const TBox& AArea) {
  // A binary PGM: "P5", width, height and the largest value, then one byte a pixel.
  std::istringstream Image(ReadFileText(Render(APdf, AArea, "-gray")));
  std::string Magic;
  int Width = 0, Height = 0, Largest = 0;
  Image >> Magic >> Width >> Height >> Largest;
  // Consumes the single whitespace byte after the header, so the next get() reads the first pixel.
  Image.get();
  if (Magic != "P5" || Largest != 255) throw std::runtime_error("unexpected picture of " + APdf.string());
  // The picture starts at the whole pixel nearest to the area's corner.
  const int Left = Pixels(AArea.Left), Top = Pixels(AArea.Top);
  std::optional<TBox> Ink;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      // One byte a grey pixel, in row order; values below 128 count as ink.
      if (Image.get() >= kDarkBelow) continue;
      const TBox Pixel{Points(Left + X), Points(Top + Y), Points(Left + X + 1), Points(Top + Y + 1)};
      // The first dark pixel starts the box and later ones widen it; a blank area leaves it empty.
      if (!Ink) Ink = Pixel;
      Ink = TBox{std::min(Ink->Left, Pixel.Left), std::min(Ink->Top, Pixel.Top), std::max(Ink->Right, Pixel.Right),
                 std::max(Ink->Bottom, Pixel.Bottom)};
    }
  return Ink;
}

}  // namespace quedrin::testing
