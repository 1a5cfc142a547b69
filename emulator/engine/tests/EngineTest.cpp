// The engine over a real pseudo-terminal: every command of the printer's table answered byte for
// byte, the framing's corner cases, CRC mode, keep-alive frames, the receipt records and what the
// connector side was asked.

#include <termios.h>

#include <gtest/gtest.h>

#include <functional>

#include "common/Encoding.h"
#include "common/Errors.h"
#include "emulator/engine/tests/EngineRig.h"
#include "platform/serial/src/LineSpeed.h"

using namespace quedrin;
using namespace quedrintest;

namespace {

using TTexts = std::vector<std::string>;

std::string Zeros(std::size_t ACount) { return std::string(ACount, '0'); }

// The answers to a command that succeeded, and to one that failed.
TTexts Done(TTexts AAnswers = {}) {
  // Every command is first acknowledged with WAIT; a success ends with DONE then READY, and its
  // answer frames sit between WAIT and DONE.
  AAnswers.insert(AAnswers.begin(), "WAIT");
  AAnswers.push_back("DONE");
  AAnswers.push_back("READY");
  return AAnswers;
}
TTexts Failed(TTexts AAnswers = {}) {
  // A failure has no DONE: WAIT, any refusal codes, then READY.
  AAnswers.insert(AAnswers.begin(), "WAIT");
  AAnswers.push_back("READY");
  return AAnswers;
}

// The status answer at kNow for the fake settings (fiscal number 4000123456).
std::string Status(const std::string& ACommand, const std::string& ALastCommand, const std::string& ALastNumber = "000000000042",
                   char AShiftStartUnknown = '1') {
  // The status answer with fiscal number 4000123456. The shift-start flag defaults to '1' (start
  // unknown), ALastNumber is the 12-digit last check number and ALastCommand the four-character
  // last command.
  return ACommand + "4000123456" + Zeros(46) + "20250307" "140509" "001" "0000" + AShiftStartUnknown + Zeros(12) + ALastNumber +
         ALastCommand + "UMTM" "20050208" "00000000" "2" "ГРН";
}

// The rates for the percents 20, 5, then blanks: groups 3 and 4 fall back to the built-in 0700 and
// 0000. Group 8 is never asked of the fake settings, whose array at() would throw on an eighth
// group.
const std::string kTaxRates = "CNAL" "20250307" "10" "2000" "20250307" "20" "0500" "20250307" "30" "0700" "20250307" "40" "0000"
                              "20250307" "50" "0000" "20250307" "60" "0000" "20250307" "70" "0000" "20250307" "80" "0000";
// CNAL with any data, "1" or "x", answers these names instead of the rates.
const std::string kTaxNames = "CNAM" "ПДВ А              " "ПДВ Б              " "ПДВ В              " "ПДВ Г              "
                              "ПДВ Д              " "ПДВ Е              " "ПДВ Ж              " "ПДВ З              ";
// What SaleAnswer makes of the fake backend's default sale result, number 43 and amount 2550.
const std::string kSaleAnswer = "COMP" "0000000043" "0000002550" + Zeros(70);
const std::string kItem = "Хліб         000002550000002550000001 000000";  // a long item record's start

struct TStep {
  std::string FCommand;
  std::string FData;  // UTF-8; sent in code page 866
  TTexts FAnswers;
};

struct TCommandCase {
  const char* FName;
  std::vector<TStep> FSteps;
  TTexts FCalls;  // what the connector side was asked, in order
  // Runs on the fresh rig before the first step, to change canned answers or settings.
  std::function<void(TFakeBackend&, TFakeSettings&)> FSetup = {};
};

// Each case runs on a fresh rig, so the last command starts as 0000 and no receipt is open. The
// cases show which commands become the last command: NULL, PREP and unknown ones do, while SYNC,
// GETD, CSIN, CONF, CONf and failed commands do not. CONF and CONf ask the connector for the last
// number and the shift start each time. A refused last number adds a QUEDRIN frame and reports
// twelve zeros, yet still ends with DONE. Refused CAIO, NREP and sales are followed by ResetCache,
// while a refused ZREP is not.
const TCommandCase kCommandCases[] = {
    {"CONF right after start reports the last command 0000",
     {{"CONF", "", Done({Status("CONF", "0000")})}},
     {"LastCheckNumber", "ShiftStartKnown"}},
    {"CONf with the shift start known",
     {{"CONf", "x", Done({Status("CONf", "0000", "000000000042", '0')})}},
     {"LastCheckNumber", "ShiftStartKnown"},
     [](TFakeBackend& B, TFakeSettings&) { B.FShiftStartKnown = true; }},
    {"CONF when the connector refuses the last number",
     {{"CONF", "", Done({"QUEDRIN", Status("CONF", "0000", Zeros(12))})}},
     {"LastCheckNumber", "ShiftStartKnown"},
     [](TFakeBackend& B, TFakeSettings&) { B.FLastCheck = {0, true}; }},
    {"queries do not become the last command",
     {{"NULL", "", Done()},
      {"SYNC", "1", Done({"SYNC1"})},
      {"GETD", "", Done({"GETD20250307140509"})},
      {"CSIN", "0", Done()},
      {"CONF", "", Done({Status("CONF", "NULL")})},
      {"CONf", "", Done({Status("CONf", "NULL")})},
      {"PREP", "", Done()},
      {"CONF", "", Done({Status("CONF", "PREP")})}},
     {"LastCheckNumber", "ShiftStartKnown", "LastCheckNumber", "ShiftStartKnown", "CheckShiftAge", "LastCheckNumber",
      "ShiftStartKnown"}},
    {"a failed command does not become the last command",
     {{"ARTD", "", Failed({"SOFTBADART"})}, {"CONF", "", Done({Status("CONF", "0000")})}},
     {"LastCheckNumber", "ShiftStartKnown"}},
    {"GETD", {{"GETD", "", Done({"GETD20250307140509"})}}, {}},
    {"GLCN with no shift open",
     {{"GLCN", "", Done({"GLCN" "0000000042" "0000000042" "0000000042" "2" "0" "1" "0000"})}},
     {"LastCheckNumber", "ShiftClosed"}},
    {"GLCN with a shift open",
     {{"GLCN", "", Done({"GLCN" "0000000042" "0000000042" "0000000042" "2" "0" "0" "0000"})}},
     {"LastCheckNumber", "ShiftClosed"},
     [](TFakeBackend& B, TFakeSettings&) { B.FShiftClosed = false; }},
    {"CFIS",
     {{"CFIS", "", Done({"CFIS" "000000123456" + Zeros(9 * 12) + "000000000750" + Zeros(9 * 12)})}},
     {"ShiftTotals"}},
    {"CFIS with unknown totals",
     {{"CFIS", "", Done({"CFIS" + Zeros(20 * 12)})}},
     {"ShiftTotals"},
     [](TFakeBackend& B, TFakeSettings&) { B.FTotals = {"", ""}; }},
    {"CFIS with a total that is no number", {{"CFIS", "", Failed()}}, {"ShiftTotals"},
     [](TFakeBackend& B, TFakeSettings&) { B.FTotals = {"n/a", ""}; }},
    {"MDMD 27",
     {{"MDMD", "2701", Done({"MDMD473200000000000000000000000000000000000000000000000000000001"
                             "3230323530333037313430353039" "70F10300000000000000"})}},
     {}},
    {"MDMD other", {{"MDMD", "12", Done()}, {"MDMD", "", Done()}}, {}},
    {"NALG and PRON", {{"NALG", "", Failed()}, {"PRON", "1", Failed()}}, {}},
    {"pset", {{"pset", "", Done({"pset010000"})}}, {}},
    {"SYNC echoes its data", {{"SYNC", "abc ГРН", Done({"SYNCabc ГРН"})}, {"SYNC", "", Done({"SYNC"})}}, {}},
    {"CAIO", {{"CAIO", "I0000001000", Done()}}, {"RunCashInOut(I0000001000)"}},
    {"CAIO with bad data",
     {{"CAIO", "I1", Failed({"SOFTPARAM"})}},
     {"RunCashInOut(I1)", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FCashInOut = TOutcome::ocBadData; }},
    {"CAIO in an old shift",
     {{"CAIO", "O0000000500", Failed({"SOFTNREP", "SOFT24HOUR"})}},
     {"RunCashInOut(O0000000500)", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FCashInOut = TOutcome::ocShiftTooOld; }},
    {"CAIO beyond the cash",
     {{"CAIO", "O0000099999", Failed({"SOFTNEED"})}},
     {"RunCashInOut(O0000099999)", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FCashInOut = TOutcome::ocNotEnoughCash; }},
    {"CAIO refused by the connector",
     {{"CAIO", "I0000001000", Failed({"QUEDRIN"})}},
     {"RunCashInOut(I0000001000)", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FCashInOut = TOutcome::ocConnectorFailed; }},
    {"COPY", {{"COPY", "", Done()}}, {"PrintLastCheck"}},
    {"NULL and unknown commands", {{"NULL", "", Done()}, {"ABCD", "", Done()}, {"null", "x", Done()}, {"conf", "", Done()}}, {}},
    {"ARTD", {{"ARTD", "", Failed({"SOFTBADART"})}}, {}},
    {"ZREP", {{"ZREP", "", Done()}}, {"RunReport(rkX, , )"}},
    {"ZREP refused",
     {{"ZREP", "", Failed({"QUEDRIN"})}},
     {"RunReport(rkX, , )"},
     [](TFakeBackend& B, TFakeSettings&) { B.FReport = TOutcome::ocConnectorFailed; }},
    {"NREP", {{"NREP", "", Done()}}, {"RunReport(rkZ, , )", "ResetCache"}},
    {"NREP refused",
     {{"NREP", "", Failed({"QUEDRIN"})}},
     {"RunReport(rkZ, , )", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FReport = TOutcome::ocConnectorFailed; }},
    {"IREP and FIRP",
     {{"IREP", "2025020120250228", Done()}, {"FIRP", "2024123120250101", Done()}},
     {"RunReport(rkPeriod, 01.02.2025, 28.02.2025)", "RunReport(rkPeriod, 31.12.2024, 01.01.2025)"}},
    {"a sale",
     {{"PREP", "", Done()},
      {"CTXT", "", Done()},
      {"TEXT", "001Дякуємо", Done()},
      {"TGCD", "4820000000017", Done()},
      {"SZKR", "1", Done()},
      {"FISC", kItem, Done({"FISC0000000000"})},
      {"COMP", "0000002550000000000000000000000000000000000000000000000000002550", Done({kSaleAnswer})}},
     {"CheckShiftAge", "RegisterSale(COMP)"}},
    {"a return with comp and every item command",
     {{"PREP", "", Done()},
      {"BFIS", kItem, Done({"FISC0000000000"})},
      {"FICD", "x", Done({"FISC0000000000"})},
      {"BFCD", "y", Done({"FISC0000000000"})},
      {"FISC", "z", Done({"FISC0000000000"})},
      {"comp", "00000000000000002550" "000000002550", Done({kSaleAnswer})}},
     {"CheckShiftAge", "RegisterSale(comp)"}},
    {"PREP in an old shift",
     {{"PREP", "", Failed({"SOFTNREP", "SOFT24HOUR"})}, {"FISC", kItem, Failed({"SOFTPROTOC"})}},
     {"CheckShiftAge"},
     [](TFakeBackend& B, TFakeSettings&) { B.FShiftAgeOk = false; }},
    {"PREP while a receipt is open",
     {{"PREP", "", Done()}, {"PREP", "", Failed({"SOFTPROTOC"})}, {"FISC", kItem, Failed({"SOFTPROTOC"})}},
     {"CheckShiftAge"}},
    {"items without PREP",
     {{"FISC", kItem, Failed({"SOFTPROTOC"})},
      {"BFIS", kItem, Failed({"SOFTPROTOC"})},
      {"FICD", "x", Failed({"SOFTPROTOC"})},
      {"BFCD", "x", Failed({"SOFTPROTOC"})}},
     {}},
    {"COMP without PREP", {{"COMP", "0000000100", Failed({"SOFTPROTOC"})}, {"comp", "", Failed({"SOFTPROTOC"})}}, {}},
    {"COMP without items",
     {{"PREP", "", Done()}, {"COMP", "0000000100", Failed({"SOFTPROTOC"})}},
     {"CheckShiftAge"}},
    {"a sale refused by the connector closes the receipt",
     {{"PREP", "", Done()},
      {"FISC", kItem, Done({"FISC0000000000"})},
      {"COMP", "0000002550", Failed({"QUEDRIN"})},
      {"FISC", kItem, Failed({"SOFTPROTOC"})}},
     {"CheckShiftAge", "RegisterSale(COMP)", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FSale = {TOutcome::ocConnectorFailed}; }},
    {"a return beyond the cash",
     {{"PREP", "", Done()}, {"BFIS", kItem, Done({"FISC0000000000"})}, {"COMP", "0000000000", Failed({"SOFTNEED"})}},
     {"CheckShiftAge", "RegisterSale(COMP)", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FSale = {TOutcome::ocNotEnoughCash}; }},
    {"a payment record the connector side cannot match",
     {{"PREP", "", Done()}, {"FISC", kItem, Done({"FISC0000000000"})}, {"COMP", "1", Failed({"SOFTPROTOC"})}},
     {"CheckShiftAge", "RegisterSale(COMP)", "ResetCache"},
     [](TFakeBackend& B, TFakeSettings&) { B.FSale = {TOutcome::ocOutOfOrder}; }},
    {"after a sale the receipt is closed",
     {{"PREP", "", Done()},
      {"FISC", kItem, Done({"FISC0000000000"})},
      {"COMP", "0000002550", Done({kSaleAnswer})},
      {"FISC", kItem, Failed({"SOFTPROTOC"})}},
     {"CheckShiftAge", "RegisterSale(COMP)"}},
    {"CANC discards the receipt",
     {{"PREP", "", Done()},
      {"FISC", kItem, Done({"FISC0000000000"})},
      {"CANC", "", Done()},
      {"COMP", "0000002550", Failed({"SOFTPROTOC"})},
      {"CANC", "", Done()}},
     {"CheckShiftAge"}},
    {"CNAL with the tax settings",
     {{"CNAL", "", Done({kTaxRates})}, {"CNAL", "1", Done({kTaxNames})}},
     {},
     [](TFakeBackend&, TFakeSettings& S) { S.FPercents = {"20", "5", "", "", "0", "", ""}; }},
    {"CNAL with a percent that is no integer",
     {{"CNAL", "", Failed()}, {"CNAL", "x", Done({kTaxNames})}},
     {},
     [](TFakeBackend&, TFakeSettings& S) { S.FPercents[3] = "7.5"; }},
    {"CCAS",
     {{"CCAS", "", Done({"CCAS" "00000000000" "00000010000" "00000002550" "00000000000" "00000000000" "00000087450"
                         "00000000000" "00000000000"})}},
     {"CashFigures"}},
};

// Lets gtest print a failing parameter by its name instead of its bytes.
void PrintTo(const TCommandCase& ACase, std::ostream* AOut) { *AOut << ACase.FName; }

class EngineCommandTest : public testing::TestWithParam<TCommandCase> {};

TEST_P(EngineCommandTest, AnswersByteForByte) {
  const TCommandCase& Case = GetParam();
  TEngineRig Rig;
  if (Case.FSetup) Case.FSetup(Rig.Backend(), Rig.Settings());
  for (const TStep& Step : Case.FSteps) {
    Rig.SendCommand(Step.FCommand, Step.FData);
    // Expect reads exactly as many bytes as the expected frames hold, so surplus frames are only
    // caught by the link check below.
    Rig.Expect(Frames(Step.FAnswers), Step.FCommand + " " + Step.FData);
  }
  // Nothing more came: the link check's "READY" is the next frame.
  Rig.Write("UU");
  // UU is one paired link check; a frame left over from the case would be read here in place of
  // READY.
  Rig.Expect(Frames({"READY"}), "after the case");
  // Checked after the READY, when the last command has surely finished, so the recorded calls are
  // complete.
  EXPECT_EQ(Rig.Backend().Calls(), Case.FCalls);
}

std::string CaseName(const testing::TestParamInfo<TCommandCase>& AInfo) {
  std::string Name;
  // gtest names allow only letters, digits and underscores; every other byte becomes '_', so "CONF
  // right after start" gives CONF_right_after_start.
  for (const char* C = AInfo.param.FName; *C; ++C) Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
  return Name;
}

INSTANTIATE_TEST_SUITE_P(Commands, EngineCommandTest, testing::ValuesIn(kCommandCases), CaseName);

class EngineTest : public testing::Test {
protected:
  TEngineRig FRig;
};

// A pair of U bytes is answered with one READY; a single U is answered with nothing.
TEST_F(EngineTest, LinkChecksInPairsAreAnsweredReady) {
  FRig.Write("UU");
  FRig.Expect(Frames({"READY"}));
  FRig.Write("UUUU");
  FRig.Expect(Frames({"READY", "READY"}));
  // Another byte between two link checks breaks the pair; bytes 00 do not.
  FRig.Write("UxUy");
  FRig.Write(std::string_view("U\0U", 3));
  FRig.SendCommand("NULL");
  FRig.Expect(Frames({"READY"}) + Frames(Done()));
  // Ten link-check lines, one for each U byte, paired or not (2 + 4 + 2 + 2), while only the four
  // pairs got READY.
  EXPECT_EQ(FRig.LogLines(), TTexts(10, "INFO_:Descript: Перевірка зв'язку (55)") +
                                 TTexts{"INFO_:Команда: NULL, Дані: <відсутні>"});
}

TEST_F(EngineTest, CrcModeFromCsin1UntilALinkCheck) {
  FRig.SendCommand("CSIN", "1");
  // WAIT still goes out without a CRC: the mode changes while CSIN is handled, before DONE.
  FRig.Expect(Frames({"WAIT"}) + Frames({"DONE", "READY"}, true), "switching on");
  // The till's frames now carry a CRC too; it is read and not checked.
  FRig.SendCommand("GETD", "", true);
  FRig.Expect(Frames(Done({"GETD20250307140509"}), true), "a good CRC");
  TBytes BadCrc = BuildFrame("NULL", true);
  // Spoils the last byte of the frame, which in CRC mode is read as the CRC; the command is still
  // answered in full.
  BadCrc.back() ^= 0x5A;
  FRig.Write(BadCrc);
  FRig.Expect(Frames(Done(), true), "a bad CRC");
  // One link check ends CRC mode.
  FRig.Write("U");
  FRig.SendCommand("NULL");
  FRig.Expect(Frames(Done()), "after a link check");

  FRig.SendCommand("CSIN", "1");
  FRig.Expect(Frames({"WAIT"}) + Frames({"DONE", "READY"}, true), "on again");
  // Sent with a CRC, CSIN 0 gets its WAIT in CRC mode, and DONE and READY already without one.
  FRig.SendCommand("CSIN", "0", true);
  FRig.Expect(Frames({"WAIT"}, true) + Frames({"DONE", "READY"}), "switching off");
  FRig.SendCommand("NULL");
  FRig.Expect(Frames(Done()), "off");
}

TEST_F(EngineTest, TheLengthByteIsNotChecked) {
  // The byte before FE is taken as the length and ignored: neither value here fits its frame, yet
  // NULL and SYNC ab are answered.
  FRig.Write("\xFD" "NULL\x63\xFE");
  FRig.Expect(Frames(Done()));
  FRig.Write("\xFD" "SYNCab\x02\xFE");
  FRig.Expect(Frames(Done({"SYNCab"})));
}

TEST_F(EngineTest, FramesShorterThanACommandAreRefused) {
  FRig.Write("\xFD" "AB\xFE");
  // A frame under four characters, even an empty one, gets SOFTPARAM and READY with no WAIT before
  // them.
  FRig.Expect(Frames({"SOFTPARAM", "READY"}));
  FRig.Write("\xFD\xFE");
  FRig.Expect(Frames({"SOFTPARAM", "READY"}));
  FRig.SendCommand("CONF");
  // The engine goes on, and the refusals did not become the last command: CONF still reports 0000.
  FRig.Expect(Frames(Done({Status("CONF", "0000")})));
  EXPECT_TRUE(FRig.Logged("ERROR_:Некоректні дані: AB"));
}

TEST_F(EngineTest, NoiseBetweenFramesIsIgnored) {
  // Bytes outside a frame are dropped, a stray FE among them; the lone U bytes here and before
  // GETD are unpaired link checks, so no READY comes.
  FRig.Write("junk\xFE\x01U7");
  FRig.SendCommand("NULL");
  FRig.Write("\x13\x10xyzU");
  FRig.SendCommand("GETD");
  FRig.Expect(Frames(Done()) + Frames(Done({"GETD20250307140509"})));
}

TEST_F(EngineTest, ACommandCutOffMidFrameRunsIntoTheNextFrame) {
  FRig.Write("\xFD" "CON");
  FRig.SendCommand("NULL");
  FRig.Expect(Frames(Done()));
  FRig.SendCommand("CONF");
  // The unended frame swallowed the next one: CON followed by NULL read as command CONN with data
  // ULL, answered like any unknown command, and even CONN became the last command.
  FRig.Expect(Frames(Done({Status("CONF", "CONN")})));
  EXPECT_TRUE(FRig.Logged("INFO_:Команда: CONN, Дані: ULL"));
}

TEST_F(EngineTest, AnAnswerBeyondOneFrameIsAFailure) {
  // SYNC echoes its data; the till's own frame may be longer than the printer's can be.
  const std::string Fits(250, 'x');
  // SYNC plus 250 characters makes a 254-character echo, which still fits; the \x01 is the
  // unchecked length byte.
  FRig.Write("\xFDSYNC" + Fits + "\x01\xFE");
  FRig.Expect(Frames(Done({"SYNC" + Fits})));
  FRig.Write("\xFDSYNC" + Fits + "y\x01\xFE");
  // One more character makes a 255-character echo, one past what fits, so the answer becomes a
  // failure (WAIT, READY) and the reason is logged.
  FRig.Expect(Frames(Failed()));
  EXPECT_TRUE(FRig.Logged("ERROR_:ReadComm: Кадр задовгий: 255 символів"));
}

TEST_F(EngineTest, BytesZeroInsideAFrameAreDropped) {
  // The two zero bytes vanish, so SY NCa b reads as SYNCab.
  FRig.Write(std::string_view("\xFD" "SY\0NCa\0b\x07\xFE", 12));
  FRig.Expect(Frames(Done({"SYNCab"})));
}

TEST_F(EngineTest, TheReceiptRecordsReachTheConnectorSide) {
  // 20 characters, then two 12-character slots, each a two-digit code and a ten-digit amount; the
  // second slot's code is 01, so the record keeps 20 + 12 + 12 = 44 characters with the slots
  // swapped, and "tail" is lost.
  const std::string Payment = "00000025500000000000" "00" "0000001000" "01" "0000002000";
  // TEXT data starts with a three-character line number that is dropped. The lines before PREP are
  // cleared by it. A tag code attaches only to the next item (FISC), and a blank one ("  ")
  // attaches nothing to BFCD.
  for (const TStep& Step : std::vector<TStep>{{"TEXT", "001Дякуємо", Done()},
                                              {"TEXT", "002перший рядок", Done()},
                                              {"PREP", "", Done()},
                                              {"TEXT", "003за покупку", Done()},
                                              {"TGCD", "4820000000017", Done()},
                                              {"FISC", kItem, Done({"FISC0000000000"})},
                                              {"FICD", "Вода", Done({"FISC0000000000"})},
                                              {"TGCD", "  ", Done()},
                                              {"BFCD", "Сік", Done({"FISC0000000000"})},
                                              {"SZKR", "1", Done()},
                                              {"comp", Payment + "tail", Done({kSaleAnswer})},
                                              {"PREP", "", Done()},
                                              {"TEXT", "001ok", Done()},
                                              {"SZKR", "", Done()},
                                              {"FISC", "x", Done({"FISC0000000000"})},
                                              {"COMP", "0000000100", Done({kSaleAnswer})}}) {
    FRig.SendCommand(Step.FCommand, Step.FData);
    FRig.Expect(Frames(Step.FAnswers), Step.FCommand);
  }
  const std::vector<TSaleCall> Sales = FRig.Backend().Sales();
  ASSERT_EQ(Sales.size(), 2u);
  EXPECT_EQ(Sales[0].FCommand, "comp");
  // PREP clears the footer: only the line after it counts.
  EXPECT_EQ(Sales[0].FFooter, "за покупку");
  // Set by SZKR 1 before the payment.
  EXPECT_TRUE(Sales[0].FCashRounding);
  // As the till sent them (code page 866); the payment slots swapped and cut to 44 characters.
  EXPECT_EQ(Sales[0].FRecords,
            (TTexts{common::Utf8ToOem("FISC" + kItem + "#*4820000000017*#"), common::Utf8ToOem("FICDВода"),
                    common::Utf8ToOem("BFCDСік"), "comp00000025500000000000" "01" "0000002000" "00" "0000001000"}));
  EXPECT_EQ(Sales[1].FFooter, "ok");
  EXPECT_TRUE(Sales[1].FCashRounding) << "SZKR without data keeps the flag";
  // No tag on FISC x: the code was used by the first receipt's first item and cleared again when
  // that receipt was discarded after its payment.
  EXPECT_EQ(Sales[1].FRecords, (TTexts{"FISCx", "COMP0000000100"}));
}

TEST_F(EngineTest, FooterLinesAreCutAfter43CharactersAndJoinedByBackslashN) {
  const std::string LongLine = std::string(40, '-') + "end of the line";
  for (const TStep& Step : std::vector<TStep>{{"PREP", "", Done()},
                                              {"TEXT", "001Дякуємо", Done()},
                                              {"TEXT", "002" + LongLine, Done()},
                                              {"TEXT", "00", Done()},
                                              {"FISC", "x", Done({"FISC0000000000"})},
                                              {"COMP", "0000000100", Done({kSaleAnswer})}}) {
    FRig.SendCommand(Step.FCommand, Step.FData);
    FRig.Expect(Frames(Step.FAnswers), Step.FCommand);
  }
  ASSERT_EQ(FRig.Backend().Sales().size(), 1u);
  // Three lines joined by backslash-n: the first, the 55-character line cut to 43, and an empty
  // one from "00", which is shorter than the line-number prefix.
  EXPECT_EQ(FRig.Backend().Sales()[0].FFooter, "Дякуємо\\n" + LongLine.substr(0, 43) + "\\n");
}

TEST_F(EngineTest, ASecondPrepKeepsTheItemsForTheNextReceipt) {
  for (const TStep& Step : std::vector<TStep>{{"PREP", "", Done()},
                                              {"FISC", "a", Done({"FISC0000000000"})},
                                              {"PREP", "", Failed({"SOFTPROTOC"})},
                                              {"PREP", "", Done()},
                                              {"FISC", "b", Done({"FISC0000000000"})},
                                              {"COMP", "0000000100", Done({kSaleAnswer})}}) {
    FRig.SendCommand(Step.FCommand, Step.FData);
    FRig.Expect(Frames(Step.FAnswers), Step.FCommand);
  }
  ASSERT_EQ(FRig.Backend().Sales().size(), 1u);
  // One sale with both receipts' items: nothing was registered or discarded between the two PREPs.
  EXPECT_EQ(FRig.Backend().Sales()[0].FRecords, (TTexts{"FISCa", "FISCb", "COMP0000000100"}));
}

TEST_F(EngineTest, AFailureDuringThePaymentLeavesTheReceiptOpenWithThePaymentLast) {
  FRig.Backend().FDuringOperation = [](IEngineHooks&) { throw common::EHttpTransportError("немає з'єднання"); };
  // The shift check raises: PREP fails and the receipt stays closed.
  FRig.SendCommand("PREP");
  FRig.Expect(Frames(Failed()));
  // The exception's text is logged, and the till gets WAIT and READY with no refusal code.
  EXPECT_TRUE(FRig.Logged("ERROR_:ReadComm: немає з'єднання"));

  FRig.Backend().FDuringOperation = nullptr;
  FRig.SendCommand("PREP");
  FRig.Expect(Frames(Done()));
  FRig.SendCommand("FISC", "a");
  FRig.Expect(Frames(Done({"FISC0000000000"})));
  FRig.Backend().FDuringOperation = [](IEngineHooks&) { throw common::EHttpTransportError("немає з'єднання"); };
  FRig.SendCommand("COMP", "0000000100");
  // The payment raised inside RegisterSale: the receipt is neither discarded nor reset as after a
  // refusal, so its last record is the payment and the next item is refused.
  FRig.Expect(Frames(Failed()));
  FRig.Backend().FDuringOperation = nullptr;
  FRig.SendCommand("FISC", "b");
  FRig.Expect(Frames(Failed({"SOFTPROTOC"})));
  // CANC discards the stuck receipt, and PREP then opens a new one that takes items again.
  FRig.SendCommand("CANC");
  FRig.Expect(Frames(Done()));
  FRig.SendCommand("PREP");
  FRig.Expect(Frames(Done()));
  FRig.SendCommand("FISC", "c");
  FRig.Expect(Frames(Done({"FISC0000000000"})));
  EXPECT_EQ(FRig.Backend().Calls(),
            (TTexts{"CheckShiftAge", "CheckShiftAge", "RegisterSale(COMP)", "CheckShiftAge"}))
      << "no ResetCache after a failure that raised";
}

TEST_F(EngineTest, KeepAliveFramesWhileTheConnectorAndThePrinterWork) {
  FRig.Backend().FDuringOperation = [this](IEngineHooks& AEngine) {
    // One frame goes out for every 12 steps of 45 ms (540 ms), counted afresh in each
    // KeepAliveDuring: 30 connector steps give two WRK, 12 printing steps one PRN, 11 connector
    // steps none.
    AEngine.KeepAliveDuring(TBusyKind::bkConnector, [this] { FRig.RunKeepAliveSteps(30); });
    AEngine.KeepAliveDuring(TBusyKind::bkPrinting, [this] { FRig.RunKeepAliveSteps(12); });
    AEngine.KeepAliveDuring(TBusyKind::bkConnector, [this] { FRig.RunKeepAliveSteps(11); });
  };
  FRig.SendCommand("ZREP");
  FRig.Expect(Frames({"WAIT", "WRK", "WRK", "PRN", "DONE", "READY"}));
  // Keep-alive frames carry the CRC in CRC mode.
  FRig.SendCommand("CSIN", "1");
  FRig.Expect(Frames({"WAIT"}) + Frames({"DONE", "READY"}, true));
  FRig.SendCommand("COPY", "", true);
  // The same sequence as in plain mode, now with a CRC on every frame, the keep-alive ones
  // included.
  FRig.Expect(Frames({"WAIT", "WRK", "WRK", "PRN", "DONE", "READY"}, true));
}

TEST_F(EngineTest, TheKeepAliveSenderEndsByItselfAfter81Seconds) {
  FRig.Backend().FDuringOperation = [this](IEngineHooks& AEngine) {
    AEngine.KeepAliveDuring(TBusyKind::bkConnector, [this] {
      // 1800 steps of 45 ms are 81 s of clock, which at one frame every 12 steps gives 150 WRK.
      for (int Step = 0; Step < 1800; ++Step) {
        ASSERT_TRUE(FRig.Clock().WaitForSleepers(1)) << "step " << Step;
        FRig.Clock().Advance(45ms);
      }
      // After those 81 s the work still runs but the sender no longer sleeps on the clock: it has
      // ended.
      EXPECT_FALSE(FRig.Clock().WaitForSleepers(1, 1ms, 500ms)) << "the sender still runs";
    });
  };
  FRig.SendCommand("ZREP");
  FRig.Expect(Frames(TTexts{"WAIT"} + TTexts(150, "WRK") + TTexts{"DONE", "READY"}));
}

TEST_F(EngineTest, TheKeepAliveSenderStopsWhenTheWorkRaises) {
  FRig.Backend().FDuringOperation = [this](IEngineHooks& AEngine) {
    AEngine.KeepAliveDuring(TBusyKind::bkConnector, [this] {
      FRig.RunKeepAliveSteps(12);
      throw common::EHttpTransportError("тайм-аут");
    });
  };
  FRig.SendCommand("NREP");
  // 12 steps give one WRK; then the work raises, the command fails with no DONE, and the sender
  // stops with it.
  FRig.Expect(Frames({"WAIT", "WRK", "READY"}));
  EXPECT_FALSE(FRig.Clock().WaitForSleepers(1, 1ms, 300ms)) << "the sender still runs";
  EXPECT_TRUE(FRig.Logged("ERROR_:ReadComm: тайм-аут"));
}

TEST_F(EngineTest, TheConnectorSideShowsReceiptsAndLogsWhileTracing) {
  FRig.Backend().FDuringOperation = [](IEngineHooks& AEngine) {
    // The view gets the decoded text, not the Base64 form.
    AEngine.ViewCheck(common::Base64Text("ЧЕК №1\r\n"));
    AEngine.WriteTrace("Report (error): 500", common::tmError);
    AEngine.WriteTrace("GetLastNum (json): {}", common::tmTrace);
  };
  FRig.SendCommand("COPY");
  FRig.Expect(Frames(Done()));
  EXPECT_EQ(FRig.View().Receipts(), TTexts{"ЧЕК №1\r\n"});
  // The tmError line is logged as ERROR; the tmTrace one does not reach the log.
  EXPECT_EQ(FRig.LogLines(), (TTexts{"INFO_:Команда: COPY, Дані: <відсутні>", "ERROR_:Report (error): 500"}));
}

TEST(EngineWithoutTrace, ShowsNoReceiptsAndWritesNoLog) {
  TEngineRig Rig(false);
  Rig.Backend().FDuringOperation = [](IEngineHooks& AEngine) {
    AEngine.ViewCheck(common::Base64Text("ЧЕК"));
    AEngine.WriteTrace("Report (error): 500", common::tmError);
  };
  Rig.SendCommand("COPY");
  Rig.Expect(Frames(Done()));
  // A two-character command is refused as too short; even that refusal writes nothing to the log
  // without tracing.
  Rig.SendCommand("AB");
  Rig.Expect(Frames({"SOFTPARAM", "READY"}));
  EXPECT_TRUE(Rig.View().Receipts().empty());
  EXPECT_TRUE(Rig.LogLines().empty());
}

TEST_F(EngineTest, TheLogTellsEveryCommandLinkCheckAndFailure) {
  FRig.Backend().FCashInOut = TOutcome::ocBadData;
  FRig.Settings().FPercents[0] = "x";
  FRig.SendCommand("SYNC", "Вода");
  FRig.SendCommand("CAIO", "I1");
  FRig.SendCommand("CNAL");
  FRig.Write("UU");
  // The CAIO refusal brings SOFTPARAM; the unreadable percent of group 1 makes CNAL fail with no
  // refusal code.
  FRig.Expect(Frames(Done({"SYNCВода"})) + Frames(Failed({"SOFTPARAM"})) + Frames(Failed()) + Frames({"READY"}));
  const TTexts Lines = FRig.LogLines();
  // Seven lines: three commands, a DEBUG line for the SOFTPARAM answer, the ERROR from the
  // percent, and one link-check line for each of the two U bytes.
  ASSERT_EQ(Lines.size(), 7u);
  EXPECT_EQ(TTexts(Lines.begin(), Lines.begin() + 4),
            (TTexts{"INFO_:Команда: SYNC, Дані: Вода", "INFO_:Команда: CAIO, Дані: I1", "DEBUG_:Відповідь: SOFTPARAM",
                    "INFO_:Команда: CNAL, Дані: <відсутні>"}));
  // Only the prefix is pinned; the rest is the conversion error's own text.
  EXPECT_TRUE(Lines[4].starts_with("ERROR_:ReadComm: ")) << Lines[4];
  EXPECT_EQ(Lines[5], "INFO_:Descript: Перевірка зв'язку (55)");
}

TEST_F(EngineTest, ThePortIsHeldExclusivelyAt115200With8E2) {
  // The master's line requests reach the port's end. A pseudo-terminal keeps no parity (its driver
  // clears PARENB), so only the rest of the line can be seen here.
  std::uint32_t BitRate = 0;
  ASSERT_EQ(platform::GetLineSpeed(FRig.Pty().Master(), BitRate), 0);
  EXPECT_EQ(BitRate, 115200u);
  termios Line{};
  ASSERT_EQ(::tcgetattr(FRig.Pty().Master(), &Line), 0);
  EXPECT_EQ(Line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // PARODD clear means even parity would be asked, though the parity bit itself cannot be seen
  // here.
  EXPECT_EQ(Line.c_cflag & PARODD, 0u);
  EXPECT_NE(Line.c_cflag & CSTOPB, 0u);

  TFakeSettings Settings;
  TFakeBackend Backend;
  TFakeView View;
  // The rig's engine still holds the port, so a second engine on the same path must fail with the
  // message naming that path.
  try {
    TEmCom Second(TEngineOptions{FRig.Pty().Path(), true}, Settings, Backend, View);
    ADD_FAILURE() << "a second engine opened the port";
  } catch (const common::EOperationError& E) {
    EXPECT_EQ(std::string(E.what()), "Неможливо відкрити " + FRig.Pty().Path());
  }
}

TEST(EngineOpening, APortThatCannotBeOpenedIsNamedInTheError) {
  testsupport::TTempDir Ports;
  // SERIAL_PORT_DIR points at an empty folder, so COM7 has no device there.
  const testsupport::TScopedVariable PortDir("SERIAL_PORT_DIR", Ports.Path().string());
  TFakeSettings Settings;
  TFakeBackend Backend;
  TFakeView View;
  try {
    TEmCom Engine(TEngineOptions{"COM7", false}, Settings, Backend, View);
    ADD_FAILURE() << "a missing port opened";
  } catch (const common::EOperationError& E) {
    EXPECT_EQ(std::string(E.what()), "Неможливо відкрити COM7");
  }
}

TEST(EngineOpening, ComPortNamesFindTheirDevice) {
  testsupport::TTempDir Ports;
  const testsupport::TScopedVariable PortDir("SERIAL_PORT_DIR", Ports.Path().string());
  TPtyPair Pty;
  // COM3 resolves through this folder, here a link to the pseudo-terminal.
  std::filesystem::create_symlink(Pty.Path(), Ports.Path() / "COM3");
  TFakeSettings Settings;
  TFakeBackend Backend;
  TFakeView View;
  TEmCom Engine(TEngineOptions{"COM3", false}, Settings, Backend, View);
  const TBytes Check{0x55, 0x55};
  ASSERT_EQ(::write(Pty.Master(), Check.data(), Check.size()), 2);
  std::array<std::uint8_t, 16> Answer{};
  pollfd Wait{Pty.Master(), POLLIN, 0};
  ASSERT_EQ(::poll(&Wait, 1, 10000), 1);
  const ssize_t Count = ::read(Pty.Master(), Answer.data(), Answer.size());
  // A READY to the link check shows the engine opened the linked device and reads it.
  EXPECT_EQ(TBytes(Answer.begin(), Answer.begin() + std::max<ssize_t>(Count, 0)), Frames({"READY"}));
}

}  // namespace
