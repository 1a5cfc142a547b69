// Request intake: flattening a sale body into the parameter list, and a whole HTTP round trip of
// an unknown route through the running service on loopback.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>

#include "connector/api/RequestIntake.h"
#include "connector/api/TdmRivonex.h"
#include "connector/engine/Engine.h"
#include "common/Log.h"
#include "connector/store/TParam.h"
#include "connector/context/Context.h"
#include "connector/store/Store.h"
#include "tests/support/TestSupport.h"

using namespace common;
using namespace rivonex::api;
using namespace rivonex::engine;
using namespace rivonex::store;
using namespace testsupport;

namespace {

// Builds a sale with AProducts products, each with its own code (100000 + I). Commas go only
// between products.
std::string SaleBody(int AProducts) {
  std::string Body = R"({"num_fiscal":"4000123456","local_number":"1201","action_type":"Z_SALE","total_sum":"2575.00",)"
                     R"("payments":[{"code":"0","name":"Готівка","sum":"2000.00"},)"
                     R"({"code":"1","name":"Картка","sum":"575.00","pay_terminal":{"rrn":"123456789012","auth_code":"A1B2C3"}}],)"
                     R"("products":[)";
  for (int I = 0; I < AProducts; ++I) {
    if (I) Body += ',';
    Body += R"({"code":")" + std::to_string(100000 + I) + R"(","name":"Молоко пастеризоване 2,5% 900 г","amount":"1.000",)"
            R"("price":"51.50","cost":"51.50","letters":"А","uktzed":"0401201100","excise_barcode":["AAAA0001","AAAA0002"]})";
  }
  return Body + "]}";
}

void BM_FlattenSaleBody(benchmark::State& AState) {
  const TServiceRequest Request{"POST", "/api/v2/check/sale", {{"Content-Type", "application/json"}}, SaleBody(50)};
  for (auto _ : AState) {
    // The copy is made inside the loop, so its cost is part of each iteration's time.
    TServiceRequest Taken = Request;  // the intake takes the body over
    TRefusable<TParamList> List = BuildRequestParams(Taken, NormalisePath(Taken.Path()));
    benchmark::DoNotOptimize(List);
  }
  // Bytes processed is iterations × body size, so the report shows throughput.
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Request.Body.size()));
}
BENCHMARK(BM_FlattenSaleBody);

void BM_UnknownRouteRoundTrip(benchmark::State& AState) {
  const TTempDir Temp;
  const auto& Dir = Temp.Path();
  const int Port = FreeLoopbackPort();
  {
    TSystemClock Clock;
    TLoggerThread Logger(Clock, Dir / "log");
    TStore Store(Dir, false);
    TEngine Engine({"1.0.0.1", "{bench}"});
    rivonex::TContext Context(Clock, &Logger, Store, &Engine);
    TContextScope Scope(Context);
    // LOCAL_PORT is written before the service is built, and the client below reaches it on that
    // port.
    TParam::WriteConfig("LOCAL_PORT", std::to_string(Port));
    TdmRivonex Service(TServiceOptions{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    httplib::Client Client("127.0.0.1", Port);
    Client.set_keep_alive(true);
    Client.set_tcp_nodelay(true);
    for (auto _ : AState) {
      auto Answer = Client.Get("/api/v2/no/such/route");
      // An unknown route must answer 400. Any other answer marks the benchmark failed, but the
      // loop keeps going.
      if (!Answer || Answer->status != 400) AState.SkipWithError("unexpected answer");
    }
    // Called inside the scope, before Service and the objects it was built with are destroyed.
    Service.CloseDM();
  }
}
BENCHMARK(BM_UnknownRouteRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs both benchmarks registered above.
BENCHMARK_MAIN();
