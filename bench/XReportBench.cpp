// The local reports over a long shift: the X report (the till asks for it often, and it reads
// every recorded sale) and the Z report data with its checks list, over 1 000, 10 000 and 100 000
// recorded sales and returns in a real zelkor.db. Run: build/default/bench/xreport_bench
#include <benchmark/benchmark.h>

#include <string>

#include "common/Encoding.h"
#include "common/Log.h"
#include "connector/context/Context.h"
#include "connector/engine/Reports.h"
#include "connector/store/DbQuery.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"
#include "tests/support/TestSupport.h"

using namespace common;
using namespace rivonex;
using namespace rivonex::engine;
using namespace rivonex::store;
using namespace testsupport;

namespace {

constexpr const char* kFP = "4000123456";

// A sale (every tenth a return) of three products under two tax groups, one discounted, paid in
// cash and by card, as the till sends it.
TParamList Sale(int ALocalNumber) {
  const std::string Local = std::to_string(ALocalNumber);
  TParamList Params{{"num_fiscal", kFP},     {"api_token", "bench-token"},
                    {"local_number", Local}, {"action_type", ALocalNumber % 10 == 0 ? "RETURN" : "Z_SALE"},
                    {"total_sum", "150.30"}, {"round_sum", "0.01"}};
  const char* Products[][5] = {{"Молоко пастеризоване 2,5% 900 г", "51.50", "А", "20", ""},
                               {"Хліб житній нарізний 700 г", "38.80", "А", "20", "-2.00"},
                               {"Вода мінеральна 1,5 л", "62.00", "Б", "7", ""}};
  for (int I = 0; I < 3; ++I) {
    const std::string Prefix = "products[" + std::to_string(I) + "]";
    Params.Add(Prefix + "[name]", Products[I][0]);
    Params.Add(Prefix + "[code]", std::to_string(100000 + I));
    Params.Add(Prefix + "[amount]", "1.000");
    Params.Add(Prefix + "[price]", Products[I][1]);
    Params.Add(Prefix + "[cost]", Products[I][1]);
    Params.Add(Prefix + "[letters]", Products[I][2]);
    Params.Add(Prefix + "[tax_prc]", Products[I][3]);
    Params.Add(Prefix + "[sum_discount]", Products[I][4]);
  }
  const char* Payments[][3] = {{"0", "Готівка", "100.30"}, {"1", "Картка", "50.00"}};
  for (int I = 0; I < 2; ++I) {
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    Params.Add(Prefix + "[code]", Payments[I][0]);
    Params.Add(Prefix + "[name]", Payments[I][1]);
    Params.Add(Prefix + "[sum]", Payments[I][2]);
  }
  return Params;
}

std::string SaleAnswer(int ALocalNumber) {
  return R"({"ORDERNUM":")" + std::to_string(900000000 + ALocalNumber) +
         R"(","ORDERDATE":"2026-03-02","ORDERTIME":"12:30:00","local_number":")" + std::to_string(ALocalNumber) +
         R"(","text_print":")" + Base64Text(std::string(1200, 'x')) + R"(","pdf":null,"is_offline":false})";
}

// The connector's context over a fresh data folder whose shift holds ASales recorded sales.
class TRecordedShift {
public:
  explicit TRecordedShift(int ASales) {
    TDBConnect::CreateAndConnectDB();
    // Filling the shift is not measured: commits need not reach the disk.
    DbExecute("PRAGMA synchronous = OFF");
    DbSelect("PRAGMA journal_mode = MEMORY");
    for (int I = 1; I <= ASales; ++I) TDBConnect::AddSale(SaleAnswer(I), Sale(I), toSale);
  }

private:
  TTempDir FTemp;
  TSystemClock FClock;
  TLoggerThread FLog{FClock, FTemp.Path() / "log"};
  TStore FStore{FTemp.Path() / "Rivonex", false};
  TContext FContext{FClock, &FLog, FStore, nullptr};
  TContextScope FScope{FContext};
};

void BM_XReport(benchmark::State& AState) {
  const TRecordedShift Shift(static_cast<int>(AState.range(0)));
  const TParamList Request{{"num_fiscal", kFP}, {"api_token", "bench-token"}};
  for (auto _ : AState) {
    TParamList Params = Request;
    const TRefusable<std::string> Answer = XReportAnswer(Params);
    if (std::holds_alternative<TRefusal>(Answer)) AState.SkipWithError("the X report was refused");
    benchmark::DoNotOptimize(Answer);
  }
}
BENCHMARK(BM_XReport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The part of the X report that reads the shift back (the stored parameter lists of its sales and
// returns), without adding anything up.
void BM_ShiftReadBack(benchmark::State& AState) {
  const TRecordedShift Shift(static_cast<int>(AState.range(0)));
  for (auto _ : AState) {
    int Count = 0;
    double RoundUp = 0, RoundDown = 0;
    for (const char* ActionType : {"Z_SALE", "RETURN"})
      benchmark::DoNotOptimize(TDBConnect::GetSumCheck(
          kFP, ActionType, [](const TParamList&) {}, Count, RoundUp, RoundDown));
  }
}
BENCHMARK(BM_ShiftReadBack)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ZReportData(benchmark::State& AState) {
  const TRecordedShift Shift(static_cast<int>(AState.range(0)));
  for (auto _ : AState) {
    const TRefusable<std::string> Data = ZReportData(kFP);
    if (std::holds_alternative<TRefusal>(Data)) AState.SkipWithError("the Z report data was refused");
    benchmark::DoNotOptimize(Data);
  }
}
BENCHMARK(BM_ZReportData)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
