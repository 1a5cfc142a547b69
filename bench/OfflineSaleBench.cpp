// An offline sale through the real rivonex program (the fiscal sandbox as its cloud, the offline
// mode setting on, so no sale waits for the cloud) against the sum of its parts done alone in this
// process: the text receipt, the QR picture of the check-verification link, the PDF with that
// picture, and the store's writes of one offline sale on a real zelkor.db (the journal entry, the
// reserved number taken, the sale stored with its number, the journal entry dropped). Then ten
// registers sell offline at once through the one program. The figures against their targets come
// last.
//   build/default/bench/offline_sale_bench
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "bench/KeepingReporter.h"
#include "common/Encoding.h"
#include "common/Json.h"
#include "common/JsonParams.h"
#include "common/Log.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "connector/context/Context.h"
#include "connector/render/CheckLink.h"
#include "connector/render/DocumentPdf.h"
#include "connector/render/QrImage.h"
#include "connector/render/TextPrint.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"

using namespace bench;
using namespace common;
using namespace rivonex;
using namespace testsupport;
namespace TDBConnect = rivonex::store::TDBConnect;

namespace {

constexpr const char* kToken = "bench-token";
// The register whose parts are done here; rivonex never sees it.
constexpr const char* kPartsRegister = "4000000100";
constexpr int kRegistersAtOnce = 10;
// A register may use 595 of the 600 numbers reserved for it offline; these stay well below.
constexpr int kSalesAlone = 300;
constexpr int kSalesEachAtOnce = 100;

// The register selling alone through rivonex (0) and the ten selling at once (1 to 10).
std::string ConnectorRegister(int AIndex) { return std::to_string(4000000101LL + AIndex); }

struct TProduct {
  const char* Name;
  const char* Amount;
  const char* Price;
  const char* Cost;
  const char* Letters;
  const char* TaxPrc;
};

constexpr std::array<TProduct, 5> kProducts{{{"Молоко пастеризоване 2,5% 900 г", "1", "51.50", "51.50", "А", "20"},
                                             {"Хліб житній нарізний 700 г", "2", "38.80", "77.60", "А", "20"},
                                             {"Вода мінеральна 1,5 л", "1", "24.90", "24.90", "Б", "7"},
                                             {"Сир Голландський ваговий", "0.350", "320.00", "112.00", "А", "20"},
                                             {"Кава мелена 250 г", "1", "189.00", "189.00", "А", "20"}}};
constexpr const char* kTotal = "455.00";

TJsonValue JsonText(std::string AText) { return TJsonValue::String(std::move(AText)); }

// A sale of five products paid in cash, as a till sends it (text, QR and PDF wanted).
std::string SaleJson(const std::string& AFPNum, int ALocalNumber) {
  TJsonValue Products = TJsonValue::Array();
  for (const TProduct& Product : kProducts)
    Products.Push(TJsonValue::Object()
                      .Add("name", JsonText(Product.Name))
                      .Add("amount", JsonText(Product.Amount))
                      .Add("price", JsonText(Product.Price))
                      .Add("cost", JsonText(Product.Cost))
                      .Add("letters", JsonText(Product.Letters))
                      .Add("tax_prc", JsonText(Product.TaxPrc)));
  TJsonValue Payments = TJsonValue::Array().Push(TJsonValue::Object()
                                                     .Add("code", JsonText("0"))
                                                     .Add("name", JsonText("Готівка"))
                                                     .Add("sum", JsonText(kTotal))
                                                     .Add("sum_provided", JsonText("500.00"))
                                                     .Add("sum_remains", JsonText("45.00")));
  return WriteJson(TJsonValue::Object()
                       .Add("api_token", JsonText(kToken))
                       .Add("num_fiscal", JsonText(AFPNum))
                       .Add("developer-id", JsonText("bench"))
                       .Add("action_type", JsonText("Z_SALE"))
                       .Add("local_number", JsonText(std::to_string(ALocalNumber)))
                       .Add("total_sum", JsonText(kTotal))
                       .Add("products", std::move(Products))
                       .Add("payments", std::move(Payments)));
}

// The body of an answer that must be a success; raises naming AWhat otherwise.
std::string SuccessBody(const httplib::Result& AAnswer, const std::string& AWhat) {
  if (!AAnswer || AAnswer->status != 200)
    throw std::runtime_error(AWhat + " failed: " + (AAnswer ? AAnswer->body : httplib::to_string(AAnswer.error())));
  return AAnswer->body;
}

// Why an answer is no offline receipt with its text, QR picture and PDF; nothing when it is one.
std::optional<std::string> NotAnOfflineReceipt(const httplib::Result& AAnswer) {
  if (!AAnswer) return "no answer: " + httplib::to_string(AAnswer.error());
  const std::optional<TJsonValue> Json = ParseJson(AAnswer->body);
  const auto Filled = [&](const char* AName) {
    const TJsonValue* Member = Json->Find(AName);
    return Member && Member->IsString() && !Member->Text().empty();
  };
  const auto Offline = [&] {
    const TJsonValue* Member = Json->Find("is_offline");
    return Member && Member->IsBool() && Member->AsBool();
  };
  if (AAnswer->status == 200 && Json && Offline() && Filled("text_print") && Filled("qr") && Filled("pdf"))
    return std::nullopt;
  return "no offline receipt with text, QR and PDF (" + std::to_string(AAnswer->status) +
         "): " + AAnswer->body.substr(0, 300);
}

// The rivonex program with its registers ready to sell offline: each known (its token and
// reserved numbers) through one online operation, then the offline mode setting switched on.
class TOfflineConnector {
public:
  TOfflineConnector() {
    httplib::Client Client = Rivonex.Client();
    for (int I = 0; I <= kRegistersAtOnce; ++I)
      SuccessBody(Post(Client, "/shift", Request(ConnectorRegister(I)).Add("action_type", JsonText("OPEN_SHIFT"))),
                  "opening the shift of " + ConnectorRegister(I));
    SuccessBody(Post(Client, "/setting",
                     Request(TDBConnect::kAllFPNum)
                         .Add("name", JsonText("OFF_MODE_PRIORITY"))
                         .Add("value", JsonText("true"))),
                "switching the offline mode on");
  }

  // A kept-alive client, sending as libcurl does (a POST's head and body at once).
  httplib::Client Client() const {
    httplib::Client Result = Rivonex.Client();
    Result.set_keep_alive(true);
    Result.set_tcp_nodelay(true);
    return Result;
  }

  // The next unused local number of the register, so that no sale is answered as a repeat.
  int NextLocalNumber(int ARegister) { return ++FLocalNumbers[size_t(ARegister)]; }

  TRivonexUnderTest Rivonex;

private:
  // The members every request of the register carries.
  static TJsonValue Request(const std::string& AFPNum) {
    return TJsonValue::Object()
        .Add("api_token", JsonText(kToken))
        .Add("num_fiscal", JsonText(AFPNum))
        .Add("developer-id", JsonText("bench"));
  }
  static httplib::Result Post(httplib::Client& AClient, const char* APath, const TJsonValue& ABody) {
    return AClient.Post(APath, WriteJson(ABody), "application/json");
  }

  std::array<int, kRegistersAtOnce + 1> FLocalNumbers{};
};

// The parts of an offline sale done as the connector does them, on a store of this process: the
// register's organisation data and reserved numbers as the cloud gives them, one number taken for
// the check, and the sale's parameter list as the connector renders and stores it (the request, its
// checksum and the print forms turned off for the upload).
class TSaleParts {
public:
  explicit TSaleParts(const std::string& ACloudBase) {
    TDBConnect::CreateAndConnectDB();
    httplib::Client Cloud(ACloudBase);
    const std::string Query = "api_token=" + std::string(kToken) + "&num_fiscal=" + kPartsRegister;
    const std::string TaxObjects =
        SuccessBody(Cloud.Get("/api/v2/tax_objects/" + std::string(kPartsRegister) + "?" + Query), "the organisation data");
    const std::string Numbers = SuccessBody(
        Cloud.Post("/api/v2/shift/get-reserved-checks", Query + "&count=600", "application/x-www-form-urlencoded"),
        "reserving numbers");
    TDBConnect::SaveSetting(kPartsRegister, "TAX_OBJECTS", TaxObjects);
    TDBConnect::SaveReservNum(kPartsRegister, Numbers);
    TDBConnect::GetOderDateTime(kPartsRegister, TakeNumber(), FCheck);
    FCheck.TypeOperation = toSale;
    JsonToParams(SaleJson(kPartsRegister, 1), FParams);
    FParams.Add("checksum", Sha256Hex(FParams.Text() + "\r\n"));
    for (const char* Name : {"no_text_print", "no_pdf", "no_qr"}) FParams.Set(Name, "1");
    FWidth = render::GetPrintWidth(FParams, false);
    FAnswer = ReceiptAnswer();
  }

  std::string TextPrint() const { return render::CreateTextPrint(FCheck, FParams, FWidth); }
  std::string Qr() const {
    return render::QrPngBase64(render::CheckVerificationLink(FParams.Value("checksum"), FCheck.UseDate, FCheck.OffID,
                                                             FParams.Value("total_sum"), kPartsRegister));
  }
  std::string Pdf(const std::string& AText, const std::string& AQr) const {
    return render::DocumentPdf(FCheck, FParams, FWidth, AText, AQr);
  }

  // The writes of one offline sale, each as the connector makes it.
  void StoreSale() {
    TParamList Params = FParams;
    Params.Set("local_number", std::to_string(++FLocalNumber));
    const std::string OperationId = NewGuidText();
    TDBConnect::AddLocalNumber(Params, OperationId);
    TDBConnect::StoreOfflineOperation(TakeNumber(), Base64Text(Params.Text()), toSale, FAnswer, Params, toSale);
    TDBConnect::CompleteOperation(FAnswer, Params, toNone, OperationId);
  }

private:
  static std::string TakeNumber() {
    TRefusable<std::string> Taken = TDBConnect::GetOfflineId(kPartsRegister, false);
    if (const TRefusal* Refusal = std::get_if<TRefusal>(&Taken)) throw std::runtime_error(Refusal->Message);
    return std::get<std::string>(Taken);
  }
  // An answer as large as the connector's: the receipt's number, its three print forms, the mode.
  std::string ReceiptAnswer() const {
    const std::string Text = TextPrint(), QrPicture = Qr();
    return WriteJson(TJsonValue::Object()
                         .Add("ORDERNUM", TJsonValue::String(FCheck.OffID))
                         .Add("qr", TJsonValue::String(QrPicture))
                         .Add("text_print", TJsonValue::String(Text))
                         .Add("pdf", TJsonValue::String(Pdf(Text, QrPicture)))
                         .Add("is_offline", TJsonValue::Bool(true)));
  }

  TTempDir FDir;
  TSystemClock FClock;
  TLoggerThread FLog{FClock, FDir.Path() / "logs"};
  store::TStore FStore{FDir.Path(), false};
  TContext FContext{FClock, &FLog, FStore, nullptr};
  TContextScope FScope{FContext};
  TReservCheck FCheck;
  TParamList FParams;
  int FWidth = 0;
  std::string FAnswer;
  int FLocalNumber = 0;
};

void RegisterParts(TSaleParts& AParts) {
  const auto Register = [](const char* AName, auto AFunction) {
    return benchmark::RegisterBenchmark(AName, AFunction)->Unit(benchmark::kMillisecond);
  };
  Register("parts/text", [&AParts](benchmark::State& S) {
    for (auto _ : S) benchmark::DoNotOptimize(AParts.TextPrint());
  });
  Register("parts/qr", [&AParts](benchmark::State& S) {
    for (auto _ : S) benchmark::DoNotOptimize(AParts.Qr());
  });
  Register("parts/pdf", [&AParts](benchmark::State& S) {
    const std::string Text = AParts.TextPrint(), Qr = AParts.Qr();
    for (auto _ : S) benchmark::DoNotOptimize(AParts.Pdf(Text, Qr));
  });
  // As many sales as the register selling alone makes, so both stores end as large.
  Register("parts/store writes", [&AParts](benchmark::State& S) {
    try {
      for (auto _ : S) AParts.StoreSale();
    } catch (const std::exception& E) {
      S.SkipWithError(E.what());
    }
  })->Iterations(kSalesAlone);
}

// Offline sales on the register of AState's thread (the register alone, or one of those at once).
void SellOffline(benchmark::State& AState, TOfflineConnector& AConnector, int AFirstRegister) {
  const int Register = AFirstRegister + AState.thread_index();
  const std::string FPNum = ConnectorRegister(Register);
  httplib::Client Client = AConnector.Client();
  for (auto _ : AState) {
    const httplib::Result Answer =
        Client.Post("/check/sale", SaleJson(FPNum, AConnector.NextLocalNumber(Register)), "application/json");
    if (const std::optional<std::string> Fault = NotAnOfflineReceipt(Answer))
      return AState.SkipWithError((FPNum + ": " + *Fault).c_str());
  }
  AState.SetItemsProcessed(AState.iterations());
}

void RegisterSales(TOfflineConnector& AConnector) {
  benchmark::RegisterBenchmark("offline sale/one register",
                               [&AConnector](benchmark::State& S) { SellOffline(S, AConnector, 0); })
      ->Iterations(kSalesAlone)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("offline sale/registers at once",
                               [&AConnector](benchmark::State& S) { SellOffline(S, AConnector, 1); })
      ->Threads(kRegistersAtOnce)
      ->Iterations(kSalesEachAtOnce)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void PrintFigures(const TKeepingReporter& ATimes) {
  const double Text = ATimes.Time("parts/text"), Qr = ATimes.Time("parts/qr"), Pdf = ATimes.Time("parts/pdf"),
               Store = ATimes.Time("parts/store writes"), Sale = ATimes.Time("offline sale/one register");
  if (Text > 0 && Qr > 0 && Pdf > 0 && Store > 0 && Sale > 0) {
    const double Parts = Text + Qr + Pdf + Store;
    std::printf("\noffline sale through rivonex: %.2f ms; its parts alone: text %.2f + QR %.2f + PDF %.2f"
                " + store writes %.2f = %.2f ms\n",
                Sale, Text, Qr, Pdf, Store, Parts);
    std::printf("end to end / sum of parts: %.2f (target: at most 1.5)\n", Sale / Parts);
  }
  // With threads, the time per sale is the run's wall time over the sales of all registers.
  if (const double AtOnce = ATimes.Time("offline sale/registers at once"); AtOnce > 0)
    std::printf("offline sales with %d registers at once: %.0f sales/s\n", kRegistersAtOnce, 1000 / AtOnce);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  try {
    TOfflineConnector Connector;
    TSaleParts Parts(Connector.Rivonex.Sandbox().BaseUrl());
    std::printf("rivonex on port %d, its cloud %s\n", Connector.Rivonex.Port(),
                Connector.Rivonex.Sandbox().BaseUrl().c_str());
    RegisterParts(Parts);
    RegisterSales(Connector);
    TKeepingReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    if (!Reporter.Errors().empty()) {
      std::fprintf(stderr, "\nno figures, a benchmark failed:\n");
      for (const std::string& Error : Reporter.Errors()) std::fprintf(stderr, "  %s\n", Error.c_str());
      return 1;
    }
    PrintFigures(Reporter);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "offline_sale_bench: %s\n", E.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
