// The real quedrin program without a window: the till (till-sim's protocol side) on one end of a
// pseudo-terminal, quedrin on the other as COM3, the real rivonex with the fiscal sandbox behind
// it, and the receipt printed into a PDF read back with pdftotext and zbarimg.
#include <gmock/gmock.h>
#include <signal.h>

#include <fstream>
#include <regex>

#include "common/CodePage.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "emulator/printing/tests/PdfReadback.h"
#include "emulator/translation/RecordFields.h"
#include "emulator/translation/tests/Records.h"
#include "platform/SerialPort.h"
#include "platform/serial/tests/PtyPair.h"
#include "tests/support/TestSupport.h"
#include "tools/till-sim/TillClient.h"

namespace {

using namespace quedrintest;
using testsupport::TChildProcess;
using testsupport::TTempDir;
using ::testing::Contains;
using ::testing::HasSubstr;

// The data of a record as the till types it (UTF-8).
std::string TypedData(const std::string& ARecord) { return common::OemToUtf8(quedrin::RecordData(ARecord)); }

// Frames of an exchange without the keep-alive frames.
std::vector<std::string> Answers(const tillsim::TExchange& AExchange) {
  std::vector<std::string> Texts;
  for (const tillsim::TAnswerFrame& Frame : AExchange.FAnswers)
    if (Frame.FText != "WRK" && Frame.FText != "PRN") Texts.push_back(Frame.FText);
  return Texts;
}

class TQuedrin {
public:
  TQuedrin(const TTempDir& AHome, const std::string& ASettings)
      : FHome(AHome), FProcess(Start(AHome, ASettings)) {}
  TChildProcess& Process() { return FProcess; }
  std::filesystem::path Pdf() const { return FHome.Path() / "receipt.pdf"; }

  static std::vector<std::string> Environment(const TTempDir& AHome) {
    return {"SERIAL_PORT_DIR=" + (AHome.Path() / "ports").string(), "XDG_RUNTIME_DIR=" + AHome.Path().string(),
            "XDG_CONFIG_HOME=" + (AHome.Path() / "config").string(),
            "XDG_STATE_HOME=" + (AHome.Path() / "state").string(), "XDG_DATA_HOME=" + (AHome.Path() / "data").string()};
  }

private:
  static TChildProcess Start(const TTempDir& AHome, const std::string& ASettings) {
    std::filesystem::create_directories(AHome.Path() / "qd");
    std::ofstream(AHome.Path() / "qd" / "config.ini") << "[APP]\nPRINTER_NAME=PDF:" << (AHome.Path() / "receipt.pdf").string()
                                                      << "\n" << ASettings;
    return TChildProcess(QUEDRIN_PATH,
                         {"--headless", "--config-dir", (AHome.Path() / "qd").string(), "--log-dir",
                          (AHome.Path() / "logs").string()},
                         Environment(AHome));
  }
  const TTempDir& FHome;
  TChildProcess FProcess;
};

TEST(QuedrinProgram, ASaleFromTheTillIsFiscalisedByRivonexAndPrintedWithItsQrCode) {
  testsupport::TRivonexUnderTest Rivonex;
  TTempDir Home;
  TPtyPair Line;
  std::filesystem::create_directories(Home.Path() / "ports");
  std::filesystem::create_symlink(Line.Path(), Home.Path() / "ports" / "COM3");
  TQuedrin Quedrin(Home, "COM_PORT=3\nSERVER=http://127.0.0.1:" + std::to_string(Rivonex.Port()) +
                             "/\nAPI_TOKEN=tok\nFP_NUM=4000\nOPEN_SESSION_X=true\nPRINT_WIDTH=32\n");
  ASSERT_THAT(Quedrin.Process().ReadLine(), HasSubstr("on COM3"));
  tillsim::TTillClient Till(Line.Master(), std::chrono::seconds(60));

  EXPECT_EQ(Answers(Till.Send("ZREP")), (std::vector<std::string>{"WAIT", "DONE", "READY"}));
  EXPECT_EQ(Answers(Till.Send("PREP")), (std::vector<std::string>{"WAIT", "DONE", "READY"}));
  TLongItem Bread;
  Bread.FName1 = "Хліб житній";
  Bread.FCost = 2350;
  Bread.FPrice = 2350;
  Bread.FTaxFields[0] = "002000";
  EXPECT_EQ(Answers(Till.Send("FISC", TypedData(LongRecord(Bread)))),
            (std::vector<std::string>{"WAIT", "FISC0000000000", "DONE", "READY"}));
  const auto Sale = Answers(Till.Send("COMP", TypedData(FixedPaymentRecord(2350, 0, 0, 0, 0, 5000))));
  EXPECT_EQ(Sale, (std::vector<std::string>{"WAIT", "COMP" + Digits(1, 10) + Digits(2350, 10) + std::string(70, '0'),
                                            "DONE", "READY"}));

  // The receipt Rivonex answered is printed: its lines, and the QR of its check link above the
  // fiscal number line.
  const std::vector<std::string> Lines = quedrin::testing::PdfLines(Quedrin.Pdf());
  std::string Text;
  for (const std::string& L : Lines) Text += L + "\n";
  EXPECT_THAT(Text, HasSubstr("ФН ПРРО: 4000")) << Text;
  EXPECT_THAT(Text, HasSubstr("СУМА: 23.5")) << Text;
  const std::vector<std::string> Codes = quedrin::testing::ScanCodes(Quedrin.Pdf());
  ASSERT_EQ(Codes.size(), 1u) << Text;
  std::smatch QrData;
  const std::string Log = Rivonex.LogText();
  ASSERT_TRUE(std::regex_search(Log, QrData, std::regex(R"re("qr_data":"([^"]+)")re"))) << Log;
  EXPECT_EQ(Codes[0], std::regex_replace(QrData[1].str(), std::regex(R"(\\/)"), "/"));

  // One copy per user; SIGTERM closes the port and ends in order.
  TChildProcess Second(QUEDRIN_PATH, {"--headless", "--config-dir", (Home.Path() / "qd").string()},
                       TQuedrin::Environment(Home));
  EXPECT_EQ(Second.Wait(), 1);
  EXPECT_THAT(Second.StdErr(), HasSubstr("Програма вже запущена"));
  Quedrin.Process().Signal(SIGTERM);
  EXPECT_EQ(Quedrin.Process().Wait(), 0);
  platform::TSerialPort Reopened(Line.Path());  // the port is free again
}

TEST(QuedrinProgram, APortThatCannotBeOpenedEndsAHeadlessStartWithTheReason) {
  TTempDir Home;
  TQuedrin Quedrin(Home, "COM_PORT=7\n");
  EXPECT_EQ(Quedrin.Process().Wait(), 1);
  EXPECT_THAT(Quedrin.Process().StdErr(), HasSubstr("Неможливо відкрити COM7"));
}

}  // namespace
