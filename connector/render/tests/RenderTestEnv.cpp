/*
 * Builds the expected receipt texts that the render tests compare against, and reads back what the
 * fixture's logger wrote. The padding helpers count characters with common::Utf8Length, so
 * Cyrillic lines line up by column rather than by byte. OfflineSaleLines stacks them into a whole
 * offline sale, and OfflineSaleUpperLineCount counts the lines that come before its mode line.
 * RenderFixture's LoggedLines must flush the logger thread before reading its file, and WriteFile
 * drops raw bytes into the fixture's temporary folder.
 */
#include "connector/render/tests/RenderTestEnv.h"

#include <fstream>
#include <sstream>

#include "common/Encoding.h"
#include "common/Text.h"

namespace rivonex::render::testing {

namespace {

std::string Spaces(size_t ACount) { return std::string(ACount, ' '); }

// AText must be at most AColumns characters, since Free is unsigned. The odd space goes to the
// right, so 11 characters in 32 columns give 10 spaces before and 11 after.
std::string Centred(const std::string& AText, size_t AColumns) {
  const size_t Free = AColumns - common::Utf8Length(AText);
  return Spaces(Free / 2) + AText + Spaces(Free - Free / 2);
}

// The two texts together must fit in AColumns characters, and the gap between them is whatever is
// left.
std::string Justified(const std::string& ALeft, const std::string& ARight, size_t AColumns) {
  return ALeft + Spaces(AColumns - common::Utf8Length(ALeft) - common::Utf8Length(ARight)) + ARight;
}

// Lines before the products and between the products and the mode line.
constexpr size_t kHeaderLines = 4;
// These counts must match the lines OfflineSaleLines builds: four header lines before the
// products, then the rule and the СУМА, ГОТІВКА, ФН чека and date lines before the mode line.
constexpr size_t kTotalsLines = 5;

}  // namespace

// Every line, the last included, is followed by CR LF, and an empty list gives an empty text.
std::string ReceiptText(const std::vector<std::string>& ALines) {
  std::string Text;
  for (const std::string& Line : ALines) Text += Line + "\r\n";
  return Text;
}

std::string ReceiptBase64(const std::vector<std::string>& ALines) { return common::Base64Text(ReceiptText(ALines)); }

std::vector<std::string> OfflineSaleLines(size_t AColumns, int AProducts) {
  std::vector<std::string> Lines{Centred("ТОВ \"РІВОНЕКС\"", AColumns), Centred("м. Київ, вул. Хрещатик, 1", AColumns),
                                 Justified("ПН", "123456789012", AColumns), std::string(AColumns, '-')};
  for (int Product = 1; Product <= AProducts; ++Product) {
    Lines.push_back("Товар №" + std::to_string(Product) + " хліб житній");
    Lines.push_back(Justified("1.000 x 12.50", "12.50 А", AColumns));
  }
  const int Cents = AProducts * 1250;
  // Each product costs 1250 cents, so the remainder is 0 or 50. For example, 3 products give 3750,
  // printed as 37.50, and 2 give 2500, printed as 25.00.
  const std::string Total = std::to_string(Cents / 100) + (Cents % 100 ? ".50" : ".00");
  Lines.insert(Lines.end(),
               {std::string(AColumns, '-'), Justified("СУМА", Total, AColumns), Justified("ГОТІВКА", Total, AColumns),
                Justified("ФН чека", "101", AColumns), Justified("12.05.2024", "17:08:09", AColumns)});
  // The mode word has six characters, so AColumns - 6 spaces put it flush against the right edge.
  Lines.push_back(Spaces(AColumns - 6) + "офлайн");
  Lines.insert(Lines.end(), {Justified("Контр. число", "1234567890", AColumns), Justified("ФН ПРРО", kFP, AColumns),
                             Centred("ФІСКАЛЬНИЙ ЧЕК", AColumns), Centred("Дякуємо за покупку!", AColumns)});
  return Lines;
}

size_t OfflineSaleUpperLineCount(int AProducts) { return kHeaderLines + 2 * size_t(AProducts) + kTotalsLines; }

std::vector<std::string> RenderFixture::LoggedLines() {
  // The logger writes from its own thread, so flushing first makes the file hold every message
  // logged so far.
  FLog.Flush();
  std::vector<std::string> Lines;
  std::istringstream Text(testsupport::ReadFileText(FLog.FileName()));
  // "yyyy-mm-dd hh:nn:ss.zzz " before each line, CR LF after it.
  constexpr size_t kStampLength = 24;
  for (std::string Line; std::getline(Text, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // Lines shorter than the stamp become empty instead of making substr throw.
    Lines.push_back(Line.substr(std::min(kStampLength, Line.size())));
  }
  return Lines;
}

std::filesystem::path RenderFixture::WriteFile(const std::string& AName, std::string_view ABytes) const {
  const std::filesystem::path Path = FDir.Path() / AName;
  // Binary mode keeps the bytes exactly as given. The temporary stream is closed at the end of the
  // statement, so the file is complete before its path is returned.
  std::ofstream(Path, std::ios::binary).write(ABytes.data(), std::streamsize(ABytes.size()));
  return Path;
}

}  // namespace rivonex::render::testing
