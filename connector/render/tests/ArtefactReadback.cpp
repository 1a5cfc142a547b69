/*
 * Helpers for tests that read rendered artefacts back through command-line tools: pdftotext,
 * pdfinfo, pdffonts, pdfimages and pdftoppm from Poppler, and zbarimg for barcodes. Each helper
 * runs one command with CommandOutput, drops its error output, and parses the text lines into
 * plain values or small records. Table outputs are read by column position after their two header
 * lines, and a table line that is too short raises runtime_error. Barcode checks either rasterise
 * the first PDF page or enlarge a grey PNG before zbarimg reads the file.
 */
#include "connector/render/tests/ArtefactReadback.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "connector/render/PngImage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ToolOutput.h"

namespace rivonex::render::testing {

namespace {

using namespace testsupport;

// Only leading spaces are removed, which is enough to match the start of an XML element.
std::string_view Trimmed(std::string_view AText) {
  const size_t Start = AText.find_first_not_of(' ');
  return Start == std::string_view::npos ? std::string_view() : AText.substr(Start);
}

std::string WithoutLineEnd(std::string AText) {
  while (!AText.empty() && (AText.back() == '\n' || AText.back() == '\r')) AText.pop_back();
  return AText;
}

std::string ScanFile(const std::filesystem::path& APng) {
  // With --raw and -q, only the decoded content of the symbols is printed.
  return WithoutLineEnd(CommandOutput("zbarimg --raw -q " + Quoted(APng) + " 2>/dev/null"));
}

}  // namespace

std::string SingleSpaced(std::string_view ALine) {
  std::string Line;
  // Runs of blanks collapse, so layout spacing does not affect comparisons. For example, "a   b"
  // becomes "a b".
  for (const std::string& Word : Tokens(std::string(ALine))) Line += (Line.empty() ? "" : " ") + Word;
  return Line;
}

std::vector<std::string> PdfLayoutLines(const std::filesystem::path& APdf) {
  std::vector<std::string> Lines;
  // A form feed ends each page.
  for (const std::string& Line :
       OutputLines(CommandOutput("pdftotext -layout -enc UTF-8 " + Quoted(APdf) + " - 2>/dev/null")))
    Lines.push_back(SingleSpaced(Line));
  while (!Lines.empty() && Lines.back().empty()) Lines.pop_back();
  return Lines;
}

std::vector<TPdfWord> PdfWords(const std::filesystem::path& APdf) {
  // <page width=".." height="..">, then a line for each word:
  // <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>
  constexpr std::string_view kWordEnd = "</word>";
  std::vector<TPdfWord> Words;
  int Page = 0;
  for (const std::string& Line : OutputLines(CommandOutput("pdftotext -bbox " + Quoted(APdf) + " - 2>/dev/null"))) {
    const std::string_view Element = Trimmed(Line);
    // Words get the number of the page element above them, starting at 1. A word before any page
    // element would get 0.
    if (Element.starts_with("<page ")) ++Page;
    if (!Element.starts_with("<word ") || !Element.ends_with(kWordEnd)) continue;
    // The word text lies between the first ">" and the closing tag. Its entities are decoded by
    // XmlText.
    const size_t TextStart = Element.find('>') + 1;
    const std::string_view Text = Element.substr(TextStart, Element.size() - TextStart - kWordEnd.size());
    Words.push_back({Page, NumberAttribute(Element, "xMin"), NumberAttribute(Element, "yMin"),
                     NumberAttribute(Element, "xMax"), NumberAttribute(Element, "yMax"), XmlText(std::string(Text))});
  }
  return Words;
}

std::map<std::string, std::string> PdfInfo(const std::filesystem::path& APdf) {
  std::map<std::string, std::string> Fields;
  for (const std::string& Line : OutputLines(CommandOutput("pdfinfo " + Quoted(APdf) + " 2>/dev/null"))) {
    const size_t Colon = Line.find(':');
    if (Colon == std::string::npos) continue;
    const size_t Value = Line.find_first_not_of(' ', Colon + 1);
    // A repeated key keeps its last value. A line with nothing after the colon gives an empty
    // value.
    Fields[Line.substr(0, Colon)] = Value == std::string::npos ? "" : Line.substr(Value);
  }
  return Fields;
}

std::string PdfMetadata(const std::filesystem::path& APdf) {
  return CommandOutput("pdfinfo -meta " + Quoted(APdf) + " 2>/dev/null");
}

std::vector<TPdfPageSize> PdfPageSizes(const std::filesystem::path& APdf) {
  // "Page    1 size:  155.906 x 566.929 pts"
  std::vector<TPdfPageSize> Sizes;
  for (const std::string& Line :
       OutputLines(CommandOutput("pdfinfo -f 1 -l 1000000 " + Quoted(APdf) + " 2>/dev/null"))) {
    const std::vector<std::string> Columns = Tokens(Line);
    // Only size lines have exactly these 7 tokens. Token 3 is the width and token 5 the height, in
    // points; lines such as the rotation line are skipped.
    if (Columns.size() == 7 && Columns[0] == "Page" && Columns[2] == "size:")
      Sizes.push_back({std::stod(Columns[3]), std::stod(Columns[5])});
  }
  return Sizes;
}

std::vector<TPdfFont> PdfFonts(const std::filesystem::path& APdf) {
  // name type encoding emb sub uni object-number generation; only the type has blanks inside.
  std::vector<TPdfFont> Fonts;
  const std::vector<std::string> Lines = OutputLines(CommandOutput("pdffonts " + Quoted(APdf) + " 2>/dev/null"));
  for (size_t Index = 2; Index < Lines.size(); ++Index) {
    const std::vector<std::string> Columns = Tokens(Lines[Index]);
    if (Columns.size() < 8) throw std::runtime_error("unexpected pdffonts line: " + Lines[Index]);
    const size_t Count = Columns.size();
    // Embedded and subset are read by counting from the right, so a type with blanks in it cannot
    // shift them. With exactly 8 columns they are columns 3 and 4.
    Fonts.push_back({Columns[0], Columns[Count - 5] == "yes", Columns[Count - 4] == "yes"});
  }
  return Fonts;
}

std::vector<TPdfImage> PdfImages(const std::filesystem::path& APdf) {
  // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
  std::vector<TPdfImage> Images;
  const std::vector<std::string> Lines = OutputLines(CommandOutput("pdfimages -list " + Quoted(APdf) + " 2>/dev/null"));
  for (size_t Index = 2; Index < Lines.size(); ++Index) {
    const std::vector<std::string> Columns = Tokens(Lines[Index]);
    if (Columns.size() < 14) throw std::runtime_error("unexpected pdfimages line: " + Lines[Index]);
    // The column numbers follow the header above: 3 width, 4 height, 5 colour, 9 interpolation, 12
    // and 13 the x and y resolution.
    Images.push_back({std::stoi(Columns[3]), std::stoi(Columns[4]), Columns[5], Columns[9] == "yes",
                      std::stod(Columns[12]), std::stod(Columns[13])});
  }
  return Images;
}

std::string ScanRenderedPage(const std::filesystem::path& APdf) {
  const std::filesystem::path Picture = APdf.parent_path() / (APdf.stem().string() + "-page");
  // -singlefile gives the picture no page-number suffix, so the file is the prefix plus ".png".
  CommandOutput("pdftoppm -r 300 -f 1 -l 1 -singlefile -png " + Quoted(APdf) + " " + Quoted(Picture) + " 2>/dev/null");
  return ScanFile(Picture.string() + ".png");
}

std::string ScanPng(const std::filesystem::path& AFolder, const std::string& APng) {
  // Each source pixel becomes a 4 by 4 block. For example, scaled pixel (9, 5) reads source pixel
  // (2, 1).
  constexpr int kScale = 4;
  const TPixmap Source = DecodePng(APng);
  if (Source.Colour) throw std::runtime_error("a grey PNG was expected");
  TPixmap Scaled{Source.Width * kScale, Source.Height * kScale, false, {}};
  Scaled.Samples.resize(size_t(Scaled.Width) * size_t(Scaled.Height));
  for (int Y = 0; Y < Scaled.Height; ++Y)
    for (int X = 0; X < Scaled.Width; ++X)
      Scaled.Samples[size_t(Y) * size_t(Scaled.Width) + size_t(X)] =
          Source.Samples[size_t(Y / kScale) * size_t(Source.Width) + size_t(X / kScale)];
  // Every call writes to the same file name in AFolder, replacing the previous picture.
  const std::filesystem::path File = AFolder / "scaled.png";
  const std::string Bytes = EncodeGreyPng(Scaled);
  std::ofstream(File, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
  return ScanFile(File);
}

}  // namespace rivonex::render::testing
