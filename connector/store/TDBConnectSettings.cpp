// Named settings per register, with the common "ALL" row as fallback (E_SETTING).

#include "connector/store/DbQuery.h"
#include "common/Encoding.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::store {

using namespace common;

namespace TDBConnect {

namespace {

// Stores each setting once per register and name, with the value Base64-encoded; saving an
// existing pair overwrites its value.
constexpr const char* kSelectSetting = "SELECT VALUE FROM E_SETTING WHERE FP_NUM = ?1 AND NAME = ?2";

}  // namespace

std::string GetSetting(const std::string& AFPNum, const std::string& AName, const std::string& ADefValue,
                       bool AOnlyByFpNum) {
  TDbRows Rows = DbSelect(kSelectSetting, {AFPNum, AName});
  // When the register has no row for the name, the kAllFPNum row applies, unless AOnlyByFpNum is
  // set.
  if (Rows.empty() && !AOnlyByFpNum) Rows = DbSelect(kSelectSetting, {kAllFPNum, AName});
  return Rows.empty() ? ADefValue : Base64Decode(Rows[0].Text("VALUE"));
}

void SaveSetting(const std::string& AFPNum, const std::string& AName, const std::string& AValue) {
  DbExecute(
      "INSERT INTO E_SETTING (FP_NUM, NAME, VALUE) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (FP_NUM, NAME) DO UPDATE SET VALUE = excluded.VALUE",
      {AFPNum, AName, Base64Text(AValue)});
}

// Maps each register to its non-empty schedule_time_z value, ordered by register number.
TParamList GetListFPWithAutoZ() {
  TParamList List;
  for (const TDbRow& Row :
       DbSelect("SELECT FP_NUM, VALUE FROM E_SETTING WHERE NAME = 'schedule_time_z' AND COALESCE(VALUE, '') <> '' "
                "ORDER BY FP_NUM"))
    List.Add(Row.Text("FP_NUM"), Base64Decode(Row.Text("VALUE")));
  return List;
}

void ClearSettings(const std::string& AFPNum) { DbExecute("DELETE FROM E_SETTING WHERE FP_NUM = ?1", {AFPNum}); }

}  // namespace TDBConnect

}  // namespace rivonex::store
