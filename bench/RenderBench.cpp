// The artefacts of a sale the connector renders itself: its text receipt, the QR picture of its
// check-verification link and its PDF with that picture, for a sale of about fifty lines.
// Targets: all three together under 5 ms, the PDF under 40 KB. Run: build/default/bench/render_bench
#include <benchmark/benchmark.h>

#include <string>

#include "connector/render/CheckLink.h"
#include "connector/render/PdfReceipt.h"
#include "connector/render/QrImage.h"
#include "connector/render/TextPrint.h"
#include "connector/render/tests/RenderWorld.h"

using namespace common;
using namespace rivonex::render;

namespace {

constexpr int kProducts = 7;

// Seven products sold by weight (two lines each), a cash and a card payment at a terminal.
TParamList FiftyLineSale() {
  // The total is 7 × 75.00 = 525.00, where each cost is 0.500 kg × 150.00. It also equals the two
  // payments, 25.00 + 500.00.
  TParamList Params{{"action_type", "Z_SALE"}, {"total_sum", "525.00"}, {"checksum", "F1E2D3C4B5A69788"}};
  for (int I = 0; I < kProducts; ++I) {
    // Each field is a flat key such as "products[0][name]", with the index spelled into the name.
    const std::string Prefix = "products[" + std::to_string(I) + "]";
    Params.Add(Prefix + "[name]", "Сир Голландський №" + std::to_string(I));
    Params.Add(Prefix + "[amount]", "0.500");
    Params.Add(Prefix + "[unit_name]", "кг");
    Params.Add(Prefix + "[price]", "150.00");
    Params.Add(Prefix + "[cost]", "75.00");
    Params.Add(Prefix + "[letters]", "А");
    Params.Add(Prefix + "[tax_prc]", "20");
  }
  // Columns: payment code, name, sum.
  const char* Payments[][3] = {{"0", "Готівка", "25.00"}, {"1", "Картка", "500.00"}};
  for (int I = 0; I < 2; ++I) {
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    Params.Add(Prefix + "[code]", Payments[I][0]);
    Params.Add(Prefix + "[name]", Payments[I][1]);
    Params.Add(Prefix + "[sum]", Payments[I][2]);
  }
  // The terminal belongs to payments[1], the card payment, while sum_remains is set on the cash
  // payment.
  Params.Add("payments[1][pay_terminal][name]", "ПриватБанк");
  Params.Add("payments[1][pay_terminal][terminal_id]", "T0012345");
  Params.Add("payments[0][sum_remains]", "0.00");
  return Params;
}

// Members initialise in declaration order, so World exists before Check is called. Params is built
// before Width and Link read it, and Link also reads Sale's fields; reordering these members would
// read them uninitialised.
struct TSaleArtefacts {
  TRenderWorld World;
  TReservCheck Sale = Check(toSale, true);
  TParamList Params = FiftyLineSale();
  int Width = GetPrintWidth(Params, true);
  std::string Link = CheckVerificationLink(Params.Value("checksum"), Sale.UseDate, Sale.OffID,
                                           Params.Value("total_sum"), Sale.NumFp);

  // Renders anew on each call, so each benchmark iteration pays the full cost.
  std::string Text() const { return CreateTextPrint(Sale, Params, Width); }
  // Takes the text and the QR data as arguments, so BM_Pdf can time the PDF alone with both
  // computed beforehand.
  std::string Pdf(const std::string& AText, const std::string& AQr) const {
    return ConvertTxtToPdf(Sale.NumFp, AText, PdfPageWidth(""), AQr);
  }
};

// Decodes the base64 receipt text and counts CR LF pairs; a last line without CR LF is not
// counted.
size_t LineCount(const std::string& ABase64) {
  const std::string Text = Base64Decode(ABase64);
  size_t Lines = 0;
  for (size_t At = 0; (At = Text.find("\r\n", At)) != std::string::npos; At += 2) ++Lines;
  return Lines;
}

void BM_Text(benchmark::State& AState) {
  const TSaleArtefacts Sale;
  for (auto _ : AState) benchmark::DoNotOptimize(Sale.Text());
  // The counter comes from one extra render made after the timed loop.
  AState.counters["lines"] = static_cast<double>(LineCount(Sale.Text()));
}
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);

void BM_Qr(benchmark::State& AState) {
  const TSaleArtefacts Sale;
  for (auto _ : AState) benchmark::DoNotOptimize(QrPngBase64(Sale.Link));
}
BENCHMARK(BM_Qr)->Unit(benchmark::kMillisecond);

void BM_Pdf(benchmark::State& AState) {
  const TSaleArtefacts Sale;
  // Both are computed once outside the loop, so only ConvertTxtToPdf is timed.
  const std::string Text = Sale.Text(), Qr = QrPngBase64(Sale.Link);
  for (auto _ : AState) benchmark::DoNotOptimize(Sale.Pdf(Text, Qr));
  AState.counters["pdf_kb"] = static_cast<double>(Base64Decode(Sale.Pdf(Text, Qr)).size()) / 1024;
}
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond);

// Target: under 5 ms, the PDF under 40 KB.
void BM_TextQrAndPdf(benchmark::State& AState) {
  const TSaleArtefacts Sale;
  size_t PdfBytes = 0;
  for (auto _ : AState) {
    // All three artefacts are rendered in each iteration.
    const std::string Pdf = Sale.Pdf(Sale.Text(), QrPngBase64(Sale.Link));
    // Estimates the decoded size without decoding inside the loop: 40 000 base64 characters give
    // 30 000 bytes. Padding is ignored, so the estimate can be up to 2 bytes over.
    PdfBytes = Pdf.size() / 4 * 3;
    benchmark::DoNotOptimize(Pdf);
  }
  AState.counters["pdf_kb"] = static_cast<double>(PdfBytes) / 1024;
}
BENCHMARK(BM_TextQrAndPdf)->Unit(benchmark::kMillisecond);

}  // namespace
// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
