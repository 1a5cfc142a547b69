#pragma once
// Reading printed PDFs back with real tools: poppler's pdftotext and pdffonts, and zbarimg on the
// page rendered by pdftoppm. Positions are in points from the top left of the first page.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quedrin::testing {

// The text as pdftotext -layout reads it: one entry a line, blanks inside a line as one space and
// none at either end, no empty lines at the end.
std::vector<std::string> PdfLines(const std::filesystem::path& APdf);

struct TBox {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

// A word of pdftotext -bbox.
struct TPdfWord {
  std::string Text;
  TBox Box;
};
std::vector<TPdfWord> PdfWords(const std::filesystem::path& APdf);

// The names of the fonts pdffonts lists.
std::vector<std::string> PdfFontNames(const std::filesystem::path& APdf);

// What zbarimg reads on the first page (within AArea when given) rendered at 300 dpi: the data of
// each code it finds.
std::vector<std::string> ScanCodes(const std::filesystem::path& APdf, const std::optional<TBox>& AArea = {});

// The box around everything dark within AArea of the first page rendered at 300 dpi; none when
// the area is blank.
std::optional<TBox> InkBox(const std::filesystem::path& APdf, const TBox& AArea);

}  // namespace quedrin::testing
