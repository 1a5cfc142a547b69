#pragma once
// What the report tests share: request parameter lists of sales as the till sends them, and a
// connector context on a fresh temporary folder with a real zelkor.db and a log file.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/Json.h"
#include "common/Log.h"
#include "common/ParamList.h"
#include "connector/context/Context.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace rivonex::engine::testing {

using common::TJsonValue;
using common::TParamList;

inline constexpr const char* kFP = "4000000001";

struct TTestProduct {
  TTestProduct(std::string ACost, std::string ALetters = "А", std::string ATaxPrc = "20", std::string ASumDiscount = "",
               std::string AExcisePrc = "", std::string AExciseLetter = "")
      : Cost(std::move(ACost)),
        Letters(std::move(ALetters)),
        TaxPrc(std::move(ATaxPrc)),
        SumDiscount(std::move(ASumDiscount)),
        ExcisePrc(std::move(AExcisePrc)),
        ExciseLetter(std::move(AExciseLetter)) {}

  std::string Cost;
  std::string Letters;
  std::string TaxPrc;
  std::string SumDiscount;
  std::string ExcisePrc;
  std::string ExciseLetter;
};

struct TTestPayment {
  std::string Code;
  std::string Name;
  std::string Sum;
  std::string Method;
};

inline const TTestPayment kCash100{"0", "Готівка", "100", ""};

// A sale or return of the register kFP as its parameter list.
inline TParamList SaleParams(const std::string& ALocal, const std::string& AAction, const std::string& ATotal,
                             const std::vector<TTestProduct>& AProducts, const std::vector<TTestPayment>& APayments,
                             const std::string& ARoundSum = "") {
  TParamList Params{{"num_fiscal", kFP},      {"api_token", "tok"},  {"local_number", ALocal},
                    {"action_type", AAction}, {"total_sum", ATotal}, {"round_sum", ARoundSum}};
  for (size_t I = 0; I < AProducts.size(); ++I) {
    const TTestProduct& P = AProducts[I];
    const std::string Prefix = "products[" + std::to_string(I) + "]";
    Params.Add(Prefix + "[name]", "Товар " + std::to_string(I + 1));
    Params.Add(Prefix + "[cost]", P.Cost);
    Params.Add(Prefix + "[letters]", P.Letters);
    Params.Add(Prefix + "[tax_prc]", P.TaxPrc);
    Params.Add(Prefix + "[sum_discount]", P.SumDiscount);
    Params.Add(Prefix + "[excise_prc]", P.ExcisePrc);
    Params.Add(Prefix + "[excise_letter]", P.ExciseLetter);
  }
  for (size_t I = 0; I < APayments.size(); ++I) {
    const TTestPayment& P = APayments[I];
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    Params.Add(Prefix + "[code]", P.Code);
    Params.Add(Prefix + "[name]", P.Name);
    Params.Add(Prefix + "[sum]", P.Sum);
    Params.Add(Prefix + "[payment_method]", P.Method);
  }
  return Params;
}

// A service input or output, or a cash withdrawal, of the register kFP.
inline TParamList ServiceParams(const std::string& ALocal, const std::string& AAction, const std::string& ASum) {
  return TParamList{
      {"num_fiscal", kFP}, {"api_token", "tok"}, {"local_number", ALocal}, {"action_type", AAction}, {"sum", ASum}};
}

// The answer the till got for a recorded operation.
inline std::string RecordedAnswer(const std::string& AOrderNum, const std::string& ALocal,
                                  const std::string& ATime = "10:00:00") {
  TJsonValue Answer = TJsonValue::Object();
  Answer.Add("ORDERNUM", TJsonValue::String(AOrderNum));
  Answer.Add("ORDERDATE", TJsonValue::String("2026-03-02"));
  Answer.Add("ORDERTIME", TJsonValue::String(ATime));
  Answer.Add("local_number", TJsonValue::String(ALocal));
  return common::WriteJson(Answer);
}

// A connector context with its database bootstrapped and a log writer.
class ReportsFixture : public ::testing::Test {
protected:
  ReportsFixture() { store::TDBConnect::CreateAndConnectDB(); }

  // The log file as written so far.
  std::string LogText() {
    FLogger.Flush();
    return testsupport::ReadFileText(FLogger.FileName());
  }

  testsupport::TTempDir FDir;
  testsupport::TTestClock FClock;
  common::TLoggerThread FLogger{FClock, FDir.Path() / "log"};
  store::TStore FStore{FDir.Path() / "Rivonex", false};
  TContext FContext{FClock, &FLogger, FStore, nullptr};
  common::TContextScope FScope{FContext};
};

}  // namespace rivonex::engine::testing
