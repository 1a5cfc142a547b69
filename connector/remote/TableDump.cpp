/*
 * Dumps one table as a JSON array for the remote channel, one object per row. GetJsonRecord picks
 * the register, leaving it empty for the shared tables, fetches the rows and turns each one into
 * an object through RowObject. RowObject looks up each column in kColumnRules. A rule either adds
 * a decoded companion member right after the column (times, operation types, states) or masks the
 * column's text (tokens, stored requests). Any exception becomes the answer's text and a warning
 * in the log.
 */
#include "connector/remote/TableDump.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/DateTime.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/ParamList.h"
#include "connector/remote/RemoteMessage.h"
#include "connector/remote/TokenMask.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::remote {

using namespace common;
using store::TDbRow;
namespace TDBConnect = store::TDBConnect;

namespace {

enum class TColumnKind { ckTime, ckOperationType, ckOffState, ckToken, ckStoredRequest };

struct TColumnRule {
  std::string_view Table;  // empty: every table (E_USER's and E_SALE's API_TOKEN)
  std::string_view Column;
  TColumnKind Kind;
};

// FindRule returns the first entry whose table (empty for any table) and column both match,
// compared without letter case. A row's own spelling of a column therefore still finds its rule.
constexpr std::array<TColumnRule, 13> kColumnRules = {{
    {"E_LOCAL_NUMBER", "DATE", TColumnKind::ckTime},
    {"E_RESERV_NUM", "CREATE_DATE", TColumnKind::ckTime},
    {"E_RESERV_NUM", "USE_DATE", TColumnKind::ckTime},
    {"E_SALE", "DATE", TColumnKind::ckTime},
    {"E_USER", "LAST_TIME", TColumnKind::ckTime},
    {"E_USER", "CERT_END", TColumnKind::ckTime},
    {"E_SALE", "TYPE", TColumnKind::ckOperationType},
    {"E_RESERV_NUM", "TYPE", TColumnKind::ckOperationType},
    {"E_RESERV_NUM", "STATE", TColumnKind::ckOffState},
    {"", "API_TOKEN", TColumnKind::ckToken},
    {"E_SALE", "DATA", TColumnKind::ckStoredRequest},
    {"E_RESERV_NUM", "DATA", TColumnKind::ckStoredRequest},
    {"E_LOCAL_NUMBER", "DATA", TColumnKind::ckStoredRequest},
}};

// Indexed by the stored code: code 2 reads as "Sale", and a code of 8 or more has no name.
constexpr std::array<std::string_view, 8> kOperationTypeNames = {"None", "ServiceInOut", "Sale",  "Session",
                                                                 "Reserved", "Send",   "Mode", "XReport"};
constexpr std::array<std::string_view, 4> kOffStateNames = {"None", "Progress", "Use", "Free"};

// These two tables are dumped for every register, whatever the channel.
bool IsSharedTable(const std::string& ATable) { return SameTextAscii(ATable, "E_USER") || SameTextAscii(ATable, "E_SETTING"); }

const TColumnRule* FindRule(const std::string& ATable, std::string_view AColumn) {
  const auto Rule = std::find_if(kColumnRules.begin(), kColumnRules.end(), [&](const TColumnRule& ARule) {
    return (ARule.Table.empty() || SameTextAscii(ARule.Table, ATable)) && SameTextAscii(ARule.Column, AColumn);
  });
  return Rule == kColumnRules.end() ? nullptr : &*Rule;
}

template <size_t N>
std::optional<std::string> CodeName(int64_t ACode, const std::array<std::string_view, N>& ANames) {
  // Out-of-range codes give nothing instead of reading past the array. For example, a sale type of
  // 10 with N = 8 returns nullopt, and the row gets no companion.
  if (ACode < 0 || ACode >= int64_t(N)) return std::nullopt;
  return std::string(ANames[size_t(ACode)]);
}

std::optional<std::string> Companion(TColumnKind AKind, const TDbRow& ARow, std::string_view AColumn) {
  switch (AKind) {
    case TColumnKind::ckTime: return DateTimeText(UnixToLocal(ARow.Int(AColumn)));
    case TColumnKind::ckOperationType: return CodeName(ARow.Int(AColumn), kOperationTypeNames);
    case TColumnKind::ckOffState: return CodeName(ARow.Int(AColumn), kOffStateNames);
    case TColumnKind::ckToken:
    case TColumnKind::ckStoredRequest: break;
  }
  return std::nullopt;
}

std::string ShownText(const TColumnRule* ARule, const TDbRow& ARow, std::string_view AColumn) {
  const std::string Text = ARow.Text(AColumn);
  // Null values and columns without a rule pass through unmasked.
  if (!ARule || ARow.IsNull(AColumn)) return Text;
  if (ARule->Kind == TColumnKind::ckToken) return MaskToken(Text);
  if (ARule->Kind == TColumnKind::ckStoredRequest) return MaskStoredRequest(Text);
  return Text;
}

TJsonValue RowObject(const std::string& ATable, const TDbRow& ARow) {
  TJsonValue Object = TJsonValue::Object();
  for (const std::string& Column : ARow.Columns()) {
    const TColumnRule* Rule = FindRule(ATable, Column);
    Object.Add(Column, TJsonValue::String(ShownText(Rule, ARow, Column)));
    if (!Rule || ARow.IsNull(Column)) continue;
    // The companion's name is built from the row's spelling of the column, so E_SALE's "Type" gets
    // "Type_DEC" even though its rule says "TYPE".
    if (std::optional<std::string> Decoded = Companion(Rule->Kind, ARow, Column))
      Object.Add(Column + "_DEC", TJsonValue::String(std::move(*Decoded)));
  }
  return Object;
}

}  // namespace

std::string GetJsonRecord(const std::string& ATable, const std::string& AChannel) {
  try {
    // An empty register is passed for E_USER and E_SETTING, and the dumps then hold the rows of
    // every register.
    const std::string Register = IsSharedTable(ATable) ? "" : ChannelRegister(AChannel);
    TJsonValue Rows = TJsonValue::Array();
    for (const TDbRow& Row : TDBConnect::GetDataByTable(ATable, Register)) Rows.Push(RowObject(ATable, Row));
    return WriteJson(Rows);
  } catch (const std::exception& E) {
    Log("", std::string("GetJsonRecord: ") + E.what(), tmWarning);
    return E.what();
  }
}

}  // namespace rivonex::remote
