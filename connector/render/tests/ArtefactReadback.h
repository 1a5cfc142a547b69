#pragma once
// Reading the receipt artefacts back with real tools: a QR code with zbarimg, a PDF with poppler's
// pdftotext, pdfinfo, pdffonts and pdfimages (and pdftoppm to scan the page). Their warnings go
// nowhere: the tests judge what the tools read.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rivonex::render::testing {

// The text as pdftotext -layout reads it: one entry a line, pages one after another, no empty lines
// at the end. The tool only estimates how many blanks a gap stands for, so each run of blanks reads
// as one space and none is kept at either end of a line (PdfWords shows where words stand).
std::vector<std::string> PdfLayoutLines(const std::filesystem::path& APdf);
// A line as PdfLayoutLines gives it.
std::string SingleSpaced(std::string_view ALine);

// A word of pdftotext -bbox, in points from the top left of its page.
struct TPdfWord {
  int Page = 0;
  double XMin = 0;
  double YMin = 0;
  double XMax = 0;
  double YMax = 0;
  std::string Text;
};
std::vector<TPdfWord> PdfWords(const std::filesystem::path& APdf);

// pdfinfo's fields ("Author" -> "Rivonex").
std::map<std::string, std::string> PdfInfo(const std::filesystem::path& APdf);
// The document's XMP metadata packet.
std::string PdfMetadata(const std::filesystem::path& APdf);

struct TPdfPageSize {
  double Width = 0;
  double Height = 0;
};
std::vector<TPdfPageSize> PdfPageSizes(const std::filesystem::path& APdf);

struct TPdfFont {
  std::string Name;  // as written, with its subset tag ("ABCDEF+DejaVuSansMono,Book")
  bool Embedded = false;
  bool Subset = false;
};
std::vector<TPdfFont> PdfFonts(const std::filesystem::path& APdf);

struct TPdfImage {
  int Width = 0;
  int Height = 0;
  std::string Colour;  // "gray", "rgb", ...
  bool Interpolated = false;
  // Pixels per inch as drawn on the page.
  double XPpi = 0;
  double YPpi = 0;
};
std::vector<TPdfImage> PdfImages(const std::filesystem::path& APdf);

// What zbarimg reads from the first page rendered at 300 dpi (empty when it finds no code).
std::string ScanRenderedPage(const std::filesystem::path& APdf);
// What zbarimg reads from a PNG file given as its bytes, drawn 4 pixels a pixel first (a scanner
// wants more than one pixel a module).
std::string ScanPng(const std::filesystem::path& AFolder, const std::string& APng);

}  // namespace rivonex::render::testing
