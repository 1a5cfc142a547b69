// The PDF of a stored check, as the main window exports it: the receipt at the PDF's width with
// the QR picture of its check-verification link, or without the picture when no QR can be made.

#include <gmock/gmock.h>

#include "common/Encoding.h"
#include "common/Numbers.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/ReportsTestEnv.h"

using namespace rivonex::engine;
using namespace rivonex::engine::testing;
using namespace common;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each test gets TAX_OBJECTS with an organisation for kFP, which the receipt needs to be rendered.
class GeneratePdf : public ReportsFixture {
protected:
  GeneratePdf() {
    rivonex::store::TDBConnect::SaveSetting(kFP, "TAX_OBJECTS", R"({"data":{"num_fiscal":"4000000001","org_name":"ТОВ Тест"}})");
  }

  // An online sale with a fixed date and number that GeneratePDF renders as a stored check.
  static TReservCheck StoredSale() {
    TReservCheck Check;
    Check.OffID = "3001";
    Check.TypeOperation = toSale;
    Check.UseDate = ParseLocalDateTime("14.12.2026 10:11:12");
    Check.NumFp = kFP;
    Check.IsOffline = false;
    return Check;
  }

  // Counts "/Subtype /Image" in the decoded PDF. Stepping At past each match keeps find from
  // hitting the same spot twice, so a PDF with one picture gives 1.
  static size_t Images(const std::string& APdfBase64) {
    const std::string Pdf = Base64Decode(APdfBase64);
    size_t Count = 0;
    for (size_t At = 0; (At = Pdf.find("/Subtype /Image", At)) != std::string::npos; ++At) ++Count;
    return Count;
  }
};

TEST_F(GeneratePdf, AStoredSaleCarriesTheQrPictureOfItsLink) {
  TParamList Body = SaleParams("1", "Z_SALE", "100.00", {{"100.00"}}, {kCash100});
  Body.Add("checksum", "ABCDEF");
  // A short checksum keeps the verification link within what a QR can hold, so the PDF carries
  // exactly one image and nothing is logged.
  const std::string Pdf = TZelkor::GeneratePDF(StoredSale(), Body);
  ASSERT_EQ(Base64Decode(Pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(Images(Pdf), 1u);
  EXPECT_THAT(LogText(), Not(HasSubstr("GeneratePDF:")));
}

TEST_F(GeneratePdf, ALinkTooLongForAnyQrLeavesThePdfWithoutItsPicture) {
  TParamList Body = SaleParams("1", "Z_SALE", "100.00", {{"100.00"}}, {kCash100});
  // 8000 characters make the link too long for any QR. The PDF is still produced, with no image,
  // and the error is logged under the register's number.
  Body.Add("checksum", std::string(8000, 'A'));
  const std::string Pdf = TZelkor::GeneratePDF(StoredSale(), Body);
  ASSERT_EQ(Base64Decode(Pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(Images(Pdf), 0u);
  EXPECT_THAT(LogText(), HasSubstr("ERROR_4000000001:GeneratePDF: "));
}

TEST_F(GeneratePdf, AWidthThatIsNoNumberGivesNoPdfAndSaysWhy) {
  TParamList Body = SaleParams("1", "Z_SALE", "100.00", {{"100.00"}}, {kCash100});
  Body.Add("pdf_width", "wide");
  // A non-numeric pdf_width yields an empty string instead of a PDF, and the log quotes the
  // offending value.
  EXPECT_EQ(TZelkor::GeneratePDF(StoredSale(), Body), "");
  EXPECT_THAT(LogText(), HasSubstr("ERROR_4000000001:GeneratePDF: 'wide'"));
}

}  // namespace
