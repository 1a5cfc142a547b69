/*
 * Makes receipt PDFs through ConvertTxtToPdf and reads them back with poppler and zbarimg,
 * comparing what the tools see with the lines the receipt was built from. The fixture's Pdf helper
 * Base64-encodes the text, decodes the result and writes it to a new numbered file in the test's
 * folder, so each call gives a file of its own. The checks cover text and column positions, the
 * embedded font of either weight, page sizes and PDF/A metadata, and where the QR picture sits and
 * whether it still scans. They also cover the page width taken from a request, odd text, paging of
 * very tall receipts, and the log lines on failure and on success.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Encoding.h"
#include "common/Text.h"
#include "connector/render/PdfReceipt.h"
#include "connector/render/PngImage.h"
#include "connector/render/QrImage.h"
#include "connector/render/tests/ArtefactReadback.h"
#include "connector/render/tests/RenderTestEnv.h"
#include "connector/store/TParam.h"

using namespace rivonex::render;
using namespace rivonex::render::testing;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// 72 points to the inch and 25.4 mm to the inch, so 55 mm is about 155.9 pt.
constexpr double Points(double AMillimetres) { return AMillimetres * 72.0 / 25.4; }

// A character of DejaVu Sans Mono is 1233/2048 of the font size wide; the font size is 8.25 pt.
constexpr double kNominalPitch = 8.25 * 1233 / 2048;

const std::string kLink =
    "https://cabinet.tax.gov.ua/cashregs/check/?mac=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"
    "&date=20240512&time=170809&id=123456789&sm=62.50&fn=4000000001";

// The lines as PdfLayoutLines reads them back, without the empty ones where AWithoutEmpty (the
// room of the picture reads as empty lines).
std::vector<std::string> Readable(const std::vector<std::string>& ALines, bool AWithoutEmpty = false) {
  // Each line is compared after SingleSpaced, since PdfLayoutLines collapses runs of blanks and
  // trims both ends.
  std::vector<std::string> Lines;
  for (const std::string& Line : ALines)
    if (!AWithoutEmpty || !SingleSpaced(Line).empty()) Lines.push_back(SingleSpaced(Line));
  return Lines;
}

std::vector<std::string> WithoutEmpty(const std::vector<std::string>& ALines) { return Readable(ALines, true); }

// Every word of the lines with the column (in characters) it starts at.
struct TColumnWord {
  std::string Text;
  size_t Column = 0;
};

// Columns are counted in UTF-8 characters, not bytes, so a Cyrillic word lands in the same column
// as the character it is printed at. For "ab  cd" the words are "ab" at 0 and "cd" at 4.
std::vector<TColumnWord> ColumnWords(const std::vector<std::string>& ALines) {
  std::vector<TColumnWord> Words;
  for (const std::string& Line : ALines)
    for (size_t Start = Line.find_first_not_of(' '); Start != std::string::npos;
         Start = Line.find_first_not_of(' ', Start)) {
      // find gives npos for the last word of a line, and min clamps that to the line's end.
      const size_t End = std::min(Line.find(' ', Start), Line.size());
      Words.push_back({Line.substr(Start, End - Start), common::Utf8Length(Line.substr(0, Start))});
      Start = End;
    }
  return Words;
}

std::vector<std::string> OnlineSaleLines(size_t AColumns, int AProducts) {
  // "офлайн" and "онлайн" have the same byte and character length, so the swap keeps every line's
  // width; without the offline word no mode line is found to split at.
  const std::string Offline = "офлайн";
  std::vector<std::string> Lines = OfflineSaleLines(AColumns, AProducts);
  for (std::string& Line : Lines)
    if (Line.ends_with(Offline)) Line.replace(Line.size() - Offline.size(), Offline.size(), "онлайн");
  return Lines;
}

const TPdfWord& WordOf(const std::vector<TPdfWord>& AWords, const std::string& AText) {
  const auto Found = std::find_if(AWords.begin(), AWords.end(), [&](const TPdfWord& A) { return A.Text == AText; });
  // Throwing turns a word that was not read back into a test failure rather than a dereferenced
  // end iterator.
  if (Found == AWords.end()) throw std::runtime_error("no word " + AText);
  return *Found;
}

class PdfReceipt : public RenderFixture {
protected:
  // The PDF of the receipt text, written to a file of the test's folder.
  std::filesystem::path Pdf(const std::string& AText, int APageWidthMm, const std::string& AQrBase64 = "") {
    const std::string Base64 = ConvertTxtToPdf(kFP, common::Base64Text(AText), APageWidthMm, AQrBase64);
    // ConvertTxtToPdf signals failure with an empty result, as BadInputGivesNoPdfAndLogsWhy
    // checks.
    if (Base64.empty()) throw std::runtime_error("no PDF was made");
    // The counter gives each PDF of a test its own file name, so a later call never overwrites an
    // earlier file.
    return WriteFile("receipt" + std::to_string(++FCount) + ".pdf", common::Base64Decode(Base64));
  }
  std::filesystem::path Pdf(const std::vector<std::string>& ALines, int APageWidthMm,
                            const std::string& AQrBase64 = "") {
    return Pdf(ReceiptText(ALines), APageWidthMm, AQrBase64);
  }

private:
  int FCount = 0;
};

struct TPageWidthCase {
  const char* PdfWidth;
  int PageWidth;
};

TEST(PdfPageWidth, IsTheClampedRequestWidthPlusSeven) {
  // The cases show the rule: a request that is empty, not a whole number, zero, negative or too
  // big for an integer counts as 48. Others are clamped to 40 to 80, and 7 is added, so "30" gives
  // 47 and "100" gives 87.
  const TPageWidthCase kCases[] = {{"", 55},   {"0", 55},  {"abc", 55}, {"-5", 55}, {"12.5", 55},
                                   {"30", 47}, {"40", 47}, {"48", 55},  {"60", 67}, {"80", 87},
                                   {"100", 87}, {"99999999999999999999", 55}};
  for (const TPageWidthCase& Case : kCases) EXPECT_EQ(PdfPageWidth(Case.PdfWidth), Case.PageWidth) << Case.PdfWidth;
}

TEST_F(PdfReceipt, TextReadsBackLineByLineInTheColumnsOfTheEmbeddedFontOfEitherWeight) {
  const std::vector<std::string> Lines = OfflineSaleLines(30, 5);
  const std::vector<TColumnWord> Expected = ColumnWords(Lines);
  for (const bool Bold : {false, true}) {
    // The bold switch must hold for both weights, so the same lines are rendered once with each.
    rivonex::store::TParam::SetCheckAllFontBold(Bold);
    const std::filesystem::path File = Pdf(Lines, 55);
    EXPECT_EQ(PdfLayoutLines(File), Readable(Lines)) << Bold;

    const std::vector<TPdfWord> Words = PdfWords(File);
    // Equal word counts let the words be compared index by index with ColumnWords' order.
    ASSERT_EQ(Words.size(), Expected.size()) << Bold;
    const TPdfWord& Rule = WordOf(Words, std::string(30, '-'));
    // The pitch is measured on the 30-dash rule line rather than taken as nominal, so the check
    // holds for any character width the renderer chose.
    const double Pitch = (Rule.XMax - Rule.XMin) / 30;
    for (size_t Index = 0; Index < Words.size(); ++Index) {
      EXPECT_EQ(Words[Index].Text, Expected[Index].Text) << Bold;
      // Every word starts at the 1 mm left margin plus its column times the pitch, within 0.2 pt.
      EXPECT_NEAR(Words[Index].XMin, Points(1) + double(Expected[Index].Column) * Pitch, 0.2)
          << Bold << " " << Words[Index].Text;
    }

    const std::vector<TPdfFont> Fonts = PdfFonts(File);
    ASSERT_EQ(Fonts.size(), 1u) << Bold;
    // A subset's name starts with a six-letter tag and "+".
    EXPECT_EQ(Fonts[0].Name.substr(Fonts[0].Name.find('+') + 1),
              Bold ? "DejaVuSansMono-Bold,Bold" : "DejaVuSansMono,Book");
    EXPECT_TRUE(Fonts[0].Embedded);
    EXPECT_TRUE(Fonts[0].Subset);
  }
}

struct TWidthCase {
  int PageWidthMm;
  size_t Columns;
};

TEST_F(PdfReceipt, PdfA1bByRivonexWithLinesOfThePrintWidthInsideThePage) {
  // Each page width goes with the number of columns printed on it.
  const TWidthCase kCases[] = {{47, 25}, {55, 30}, {67, 37}, {87, 50}};
  for (const TWidthCase& Case : kCases) {
    const std::vector<std::string> Lines = OfflineSaleLines(Case.Columns, 2);
    const std::filesystem::path File = Pdf(Lines, Case.PageWidthMm);
    const std::vector<TPdfPageSize> Sizes = PdfPageSizes(File);
    ASSERT_EQ(Sizes.size(), 1u) << Case.PageWidthMm;
    EXPECT_NEAR(Sizes[0].Width, Points(Case.PageWidthMm), 1.0);
    EXPECT_EQ(PdfInfo(File)["Author"], "Rivonex");
    const std::string Metadata = PdfMetadata(File);
    EXPECT_THAT(Metadata, HasSubstr("pdfaid:part='1'"));
    EXPECT_THAT(Metadata, HasSubstr("pdfaid:conformance='B'"));
    EXPECT_EQ(PdfLayoutLines(File), Readable(Lines)) << Case.PageWidthMm;
    const std::vector<TPdfWord> Words = PdfWords(File);
    for (const TPdfWord& Word : Words) {
      // Every word stays inside the 1 mm margins on both sides, with 0.5 pt of slack for the
      // tool's rounding.
      EXPECT_GE(Word.XMin, Points(1.0) - 0.5) << Case.PageWidthMm << " " << Word.Text;
      EXPECT_LE(Word.XMax, Sizes[0].Width - Points(1.0) + 0.5) << Case.PageWidthMm << " " << Word.Text;
    }
    // 11 pixels at 96 per inch (8.25 pt) unless a full line would not fit the page less its margins.
    const TPdfWord& Rule = WordOf(Words, std::string(Case.Columns, '-'));
    // For 55 mm, 30 × 4.967 ≈ 149.0 pt fits in the 150.2 pt of 53 mm, so the nominal size is kept.
    // For 87 mm, 50 columns would take 248.3 pt, so the rule shrinks to 85 mm, about 240.9 pt.
    EXPECT_NEAR(Rule.XMax - Rule.XMin,
                std::min(double(Case.Columns) * kNominalPitch, Points(Case.PageWidthMm - 2.0)), 0.2)
        << Case.PageWidthMm;
  }
}

TEST_F(PdfReceipt, QrPictureSitsBetweenTheUpperTextAndTheModeLine) {
  const std::vector<std::string> Lines = OfflineSaleLines(30, 3);
  const std::string Qr = QrPngBase64(kLink);
  const std::filesystem::path File = Pdf(Lines, 55, Qr);

  const std::vector<TPdfWord> Words = PdfWords(File);
  // "17:08:09" is the last word of the upper text and "офлайн" opens the lower text, so the room
  // between them is the picture's.
  const TPdfWord& UpperLast = WordOf(Words, "17:08:09");
  const TPdfWord& ModeLine = WordOf(Words, "офлайн");
  // 2 mm of gap and the 50 mm frame.
  EXPECT_NEAR(ModeLine.YMin - UpperLast.YMax, Points(52), 0.5);
  // The picture's room reads back as empty lines, so only the non-empty lines are compared.
  EXPECT_EQ(WithoutEmpty(PdfLayoutLines(File)), WithoutEmpty(Lines));

  const TPixmap QrPixmap = DecodePng(common::Base64Decode(Qr));
  const std::vector<TPdfImage> Images = PdfImages(File);
  ASSERT_EQ(Images.size(), 1u);
  // The image keeps the PNG's pixel size, one pixel per module, so it is stored unscaled and only
  // drawn larger.
  EXPECT_EQ(Images[0].Width, QrPixmap.Width);
  EXPECT_EQ(Images[0].Height, QrPixmap.Height);
  EXPECT_EQ(Images[0].Colour, "gray");
  EXPECT_FALSE(Images[0].Interpolated);
  // Scaled to the frame's 48 mm width, square pixels.
  EXPECT_NEAR(Images[0].XPpi, QrPixmap.Width / (48 / 25.4), 0.5);
  EXPECT_NEAR(Images[0].YPpi, Images[0].XPpi, 0.5);
  // The page rendered at 300 dpi must still scan to the full link.
  EXPECT_EQ(ScanRenderedPage(File), kLink);
}

TEST_F(PdfReceipt, QrPictureComesFirstWhenTheReceiptHasNoOfflineLine) {
  const std::vector<std::string> Lines = OnlineSaleLines(30, 3);
  const std::filesystem::path File = Pdf(Lines, 55, QrPngBase64(kLink));
  // The top margin, the gap and the frame above the first line.
  const std::vector<TPdfWord> Words = PdfWords(File);
  ASSERT_FALSE(Words.empty());
  // 2.5 mm top margin, 2 mm gap and 50 mm frame put the first word at 54.5 mm, about 154.5 pt.
  EXPECT_NEAR(Words.front().YMin, Points(2.5 + 2 + 50), 0.5);
  // No word may sit above the first, so nothing of the text is drawn over or before the picture.
  for (const TPdfWord& Word : Words) EXPECT_GE(Word.YMin, Words.front().YMin) << Word.Text;
  EXPECT_EQ(WithoutEmpty(PdfLayoutLines(File)), WithoutEmpty(Lines));
  EXPECT_EQ(PdfImages(File).size(), 1u);
  EXPECT_EQ(ScanRenderedPage(File), kLink);
}

TEST_F(PdfReceipt, WithoutQrTheTextLeavesNoRoomForAPicture) {
  const std::vector<std::string> Lines = OfflineSaleLines(30, 3);
  const std::filesystem::path Plain = Pdf(Lines, 55);
  const std::filesystem::path WithQr = Pdf(Lines, 55, QrPngBase64(kLink));

  EXPECT_TRUE(PdfImages(Plain).empty());
  EXPECT_EQ(PdfLayoutLines(Plain), Readable(Lines));
  const std::vector<TPdfWord> Words = PdfWords(Plain);
  // Without a picture the mode line follows the upper text with less than 2 mm between them.
  EXPECT_LT(WordOf(Words, "офлайн").YMin - WordOf(Words, "17:08:09").YMax, Points(2));
  // The picture adds exactly its gap and frame, 52 mm, to the page height.
  EXPECT_NEAR(PdfPageSizes(WithQr).at(0).Height - PdfPageSizes(Plain).at(0).Height, Points(2 + 50), 0.5);
}

TEST_F(PdfReceipt, ReceiptTallerThanThePageLimitGoesOnOverPagesOfTheSameWidth) {
  // 5000 products make the receipt far taller than one page may be.
  const std::vector<std::string> Lines = OfflineSaleLines(30, 5000);
  const std::filesystem::path File = Pdf(Lines, 55, QrPngBase64(kLink));
  const std::vector<TPdfPageSize> Sizes = PdfPageSizes(File);
  EXPECT_GT(Sizes.size(), 1u);
  for (const TPdfPageSize& Size : Sizes) {
    EXPECT_NEAR(Size.Width, Points(55), 1.0);
    // 14400 pt is 200 inches, the most any page here may be tall.
    EXPECT_LE(Size.Height, 14400);
  }
  EXPECT_EQ(WithoutEmpty(PdfLayoutLines(File)), WithoutEmpty(Lines));
  // The picture is placed once, on a single page, however many pages follow.
  EXPECT_EQ(PdfImages(File).size(), 1u);
}

struct TOddTextCase {
  const char* Name;
  std::string Text;
  std::string FirstLine;  // the start of the first line read back; empty: nothing to read
};

TEST_F(PdfReceipt, OddTextStillGivesAPdf) {
  // Controls and invalid bytes read back as "?", and TAB reads back as a space; the lines of 10
  // 000 and 70 000 characters and the 40 000-character first line must still give a PDF.
  const TOddTextCase kCases[] = {
      {"control characters and invalid UTF-8", "a\x01z\tc\xFF" "d\x7F\r\nnext\r\n", "a?z c?d?"},
      {"empty text", "", ""},
      {"only line ends", "\r\n\r\n", ""},
      {"line of 10 000 characters", "ok\r\n" + std::string(10000, 'y') + "\r\n", "ok"},
      {"line longer than one text run takes", "ok\r\n" + std::string(70000, 'z') + "\r\n", "ok"},
      {"first line far wider than the page", std::string(40000, 'x') + "\r\nok\r\n", "xxxxxxxx"},
      {"characters beyond the font", "a\xF0\x9F\x98\x80 z\r\n", "a"},
  };
  for (const TOddTextCase& Case : kCases) {
    const std::vector<std::string> Read = PdfLayoutLines(Pdf(Case.Text, 55));
    if (Case.FirstLine.empty())
      EXPECT_TRUE(WithoutEmpty(Read).empty()) << Case.Name;
    else
      EXPECT_THAT(Read.at(0), StartsWith(Case.FirstLine)) << Case.Name;
  }
}

struct TFailureCase {
  const char* Name;
  std::string TextBase64;
  int PageWidthMm;
  std::string QrBase64;
  std::string Reason;
};

TEST_F(PdfReceipt, BadInputGivesNoPdfAndLogsWhy) {
  // One valid receipt text and QR picture, so each case spoils exactly one input.
  const std::string Text = ReceiptBase64(OfflineSaleLines(30, 1));
  const std::string Png = common::Base64Decode(QrPngBase64(kLink));
  // One pixel wider than kMaxPngSide, which the reason names as 4097 x 1.
  const std::string TooLarge = EncodeGreyPng({kMaxPngSide + 1, 1, false, std::vector<uint8_t>(kMaxPngSide + 1, 0)});
  const TFailureCase kCases[] = {
      {"text not Base64", "@@@@", 55, "", "receipt text: Invalid base64 character"},
      {"picture not Base64", Text, 55, "%%%%", "QR picture: Invalid base64 character"},
      {"picture not a PNG", Text, 55, common::Base64Text("GIF89a...."), "PNG cannot be read"},
      {"picture cut short", Text, 55, common::Base64Text(Png.substr(0, Png.size() / 2)), "PNG cannot be read"},
      {"picture too large", Text, 55, common::Base64Text(TooLarge), "PNG is too large: 4097 x 1 pixels"},
      {"page without width", Text, 0, "", "the page width of 0 mm is out of range"},
  };
  for (const TFailureCase& Case : kCases) {
    EXPECT_EQ(ConvertTxtToPdf(kFP, Case.TextBase64, Case.PageWidthMm, Case.QrBase64), "") << Case.Name;
    const std::vector<std::string> Logged = LoggedLines();
    // Each failure logs a warning with its reason followed by the debug line for a result of
    // length 0.
    ASSERT_GE(Logged.size(), 2u) << Case.Name;
    EXPECT_THAT(Logged[Logged.size() - 2],
                AllOf(StartsWith("WARNING_4000000001:ConvertTxtToPdf: "), HasSubstr(Case.Reason)))
        << Case.Name;
    EXPECT_EQ(Logged.back(), "DEBUG_4000000001:ConvertTxtToPdf (0)") << Case.Name;
  }
}

TEST_F(PdfReceipt, SuccessLogsOnlyTheLengthOfTheResult) {
  const std::string Base64 = ConvertTxtToPdf(kFP, ReceiptBase64(OfflineSaleLines(30, 2)), 55, QrPngBase64(kLink));
  ASSERT_FALSE(Base64.empty());
  EXPECT_THAT(common::Base64Decode(Base64), AllOf(StartsWith("%PDF-"), HasSubstr("%%EOF")));
  // On success the debug line with the Base64 length is the only line logged, with no warning.
  EXPECT_THAT(LoggedLines(), ElementsAre("DEBUG_4000000001:ConvertTxtToPdf (" + std::to_string(Base64.size()) + ")"));
}

}  // namespace
