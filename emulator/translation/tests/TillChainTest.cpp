// The whole chain of a sale: the till (till-sim's protocol side) on one end of a pseudo-terminal,
// the printer engine on the other with Quedrin's backend behind it, the real rivonex program and
// the fiscal sandbox as its cloud.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "emulator/engine/TEmCom.h"
#include "emulator/engine/tests/EngineFakes.h"
#include "emulator/translation/RecordFields.h"
#include "emulator/translation/TConnectorBackend.h"
#include "emulator/translation/TSettingsForEngine.h"
#include "emulator/translation/tests/Records.h"
#include "emulator/translation/tests/TranslationFakes.h"
#include "platform/serial/tests/PtyPair.h"
#include "tools/fiscal-sandbox/SandboxControl.h"
#include "tools/till-sim/TillClient.h"

namespace {

using namespace quedrin;
using namespace quedrintest;
using TTexts = std::vector<std::string>;

// The answers of an exchange without the keep-alive frames, whose number depends on the time the
// connector takes.
TTexts Answers(const tillsim::TExchange& AExchange) {
  TTexts Texts;
  for (const tillsim::TAnswerFrame& Frame : AExchange.FAnswers)
    if (Frame.FText != "WRK" && Frame.FText != "PRN") Texts.push_back(Frame.FText);
  return Texts;
}

// The data of a record as the till types it (UTF-8).
std::string TypedData(const std::string& ARecord) { return common::OemToUtf8(RecordData(ARecord)); }

TEST(TillChain, ASaleFromTheTillIsRegisteredByRivonexAndAnsweredWithItsNumber) {
  testsupport::TRivonexUnderTest Rivonex;
  const sandbox::TSandboxControl Control(Rivonex.Sandbox().BaseUrl());
  testsupport::TTempDir Dir;
  TSettings Settings(Dir.Path());
  Settings.SetServer("http://127.0.0.1:" + std::to_string(Rivonex.Port()) + "/");
  Settings.SetApiToken("tok");
  Settings.SetFpNum(4000);
  Settings.SetOpenSessionX(true);
  TSettingsForEngine EngineSettings(Settings);
  TRecordingHooks Printed;
  TRecordingPrinter Printer(Printed);
  TConnectorBackend Backend(Settings, Printer, {"1.0.0.1", false});
  TFakeView View;
  TPtyPair Line;
  TEmCom Engine(TEngineOptions{Line.Path(), true}, EngineSettings, Backend, View);
  tillsim::TTillClient Till(Line.Master(), std::chrono::seconds(60));

  EXPECT_EQ(Answers(Till.Send("ZREP")), (TTexts{"WAIT", "DONE", "READY"}));
  ASSERT_EQ(View.Receipts().size(), 1u);
  EXPECT_NE(View.Receipts()[0].find("X ЗВІТ"), std::string::npos) << View.Receipts()[0];
  EXPECT_EQ(Answers(Till.Send("PREP")), (TTexts{"WAIT", "DONE", "READY"}));
  EXPECT_EQ(Answers(Till.Send("SZKR", "1")), (TTexts{"WAIT", "DONE", "READY"}));
  TLongItem Milk;
  Milk.FName1 = "Молоко свеже";
  Milk.FCost = 507;
  Milk.FPrice = 507;
  Milk.FTaxFields[0] = "002000";
  EXPECT_EQ(Answers(Till.Send("FISC", TypedData(LongRecord(Milk)))),
            (TTexts{"WAIT", "FISC0000000000", "DONE", "READY"}));
  // The answer holds the payment record's total; the connector's check is rounded to 5.10 in cash.
  EXPECT_EQ(Answers(Till.Send("COMP", TypedData(FixedPaymentRecord(507, 0, 0, 0, 0, 1000)))),
            (TTexts{"WAIT", "COMP" + Digits(1, 10) + Digits(507, 10) + std::string(70, '0'), "DONE", "READY"}));

  const common::TJsonValue Requests = Control.Requests();
  std::vector<std::string> Sales;
  for (const common::TJsonValue& Request : Requests.Items())
    if (Request.Find("path")->Text() == "check/sale") Sales.push_back(common::WriteJson(*Request.Find("form")));
  ASSERT_EQ(Sales.size(), 1u) << Rivonex.LogText();
  EXPECT_NE(Sales[0].find(R"(["products[0][name]","Молоко свеже"])"), std::string::npos) << Sales[0];
  EXPECT_NE(Sales[0].find(R"(["total_sum","5.1"],["round_sum","0.03"])"), std::string::npos) << Sales[0];
  EXPECT_NE(Sales[0].find(R"(["payments[0][sum]","5.1"],["payments[0][sum_remains]","4.9"])"), std::string::npos)
      << Sales[0];
  EXPECT_EQ(View.Receipts().size(), 2u) << "the sale's receipt";
  EXPECT_EQ(Settings.LastNumCheck(), 1);

  EXPECT_EQ(Answers(Till.Send("CFIS")),
            (TTexts{"WAIT", "CFIS" + Digits(510, 12) + std::string(19 * 12, '0'), "DONE", "READY"}));
}

}  // namespace
