#pragma once
// A connector's store in a temporary folder, with the organisation data of one register, the
// process clock at a fixed morning and the log in a file the test can read.

#include <string>

#include "common/ConstU.h"
#include "common/Encoding.h"
#include "common/Log.h"
#include "common/Numbers.h"
#include "connector/context/Context.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace rivonex::render {

inline constexpr const char* kRegister = "4000000001";

inline constexpr const char* kTaxObjects =
    R"({"data":[{"num_fiscal":"4000000009","org_name":"Інша"},{"num_fiscal":"4000000001","org_name":"ТОВ \"Ромашка\"",)"
    R"("name":"Магазин №1","address":"м. Київ, вул. Хрещатик, 1","ipn":"123456789012","tin":"12345678",)"
    R"("advertising":["Дякуємо за покупку!","Заходьте ще"]}]})";

class TRenderWorld {
public:
  explicit TRenderWorld(bool ATestMode = false) : FStore(FDir.Path(), ATestMode) {
    store::TDBConnect::CreateAndConnectDB();
    store::TDBConnect::SaveSetting(kRegister, "TAX_OBJECTS", kTaxObjects);
  }
  std::string LogText() {
    FLog.Flush();
    return testsupport::ReadFileText(FLog.FileName());
  }

private:
  testsupport::TTempDir FDir;
  testsupport::TTestClock FClock{std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + std::chrono::hours(9)};
  common::TLoggerThread FLog{FClock, FDir.Path() / "logs"};
  store::TStore FStore;
  TContext FContext{FClock, &FLog, FStore, nullptr};
  common::TContextScope FScope{FContext};
};

// A check of the register used at 14.12.2026 09:05:07 (local time).
inline common::TReservCheck Check(common::TTypeOperation AType, std::optional<bool> AOffline = false) {
  common::TReservCheck Check;
  Check.OffID = "1001";
  Check.TypeOperation = AType;
  Check.UseDate = common::ParseLocalDateTime("14.12.2026 09:05:07");
  Check.NumFp = kRegister;
  Check.IsOffline = AOffline;
  return Check;
}

}  // namespace rivonex::render
