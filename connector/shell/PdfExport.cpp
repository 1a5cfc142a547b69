/*
 * Writes one PDF per stored check of a register, taken either from its sales or from its offline
 * checks. Each row becomes a TReservCheck, and rows of other types are skipped. TZelkor renders
 * each PDF as base64 from the row's stored parameters. The decoded bytes go to a file named by the
 * check's date and number.
 */
#include "connector/shell/PdfExport.h"

#include <fstream>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "common/Numbers.h"
#include "connector/engine/TZelkor.h"
#include "connector/store/StoredCheck.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::shell {

using namespace common;
namespace TDBConnect = store::TDBConnect;

namespace {

// Only these four types are exported; rows of any other type are skipped without a memo line.
bool IsExported(TTypeOperation AType) {
  return AType == toServiceInOut || AType == toSale || AType == toSession || AType == toCashWithdrawal;
}

// The check a stored row describes.
TReservCheck CheckOfRow(const store::TDbRow& ARow, const std::string& AFPNum, TExportSource ASource) {
  TReservCheck Check;
  Check.NumFp = AFPNum;
  // Sales rows keep number, date and offline flag inside a base64 JSON answer; offline rows store
  // them as columns and are always offline.
  if (ASource == TExportSource::esSales) {
    Check.TypeOperation = static_cast<TTypeOperation>(ARow.Int("Type"));
    const std::string Answer = Base64Decode(ARow.Text("ANSWER"));
    Check.OffID = JsonField(Answer, "ORDERNUM");
    // Date and time are joined with a blank before parsing; a missing field makes the parse raise
    // EConvertError, which ExportPdfs catches per row.
    Check.UseDate = ParseIsoDateTime(JsonField(Answer, "ORDERDATE") + " " + JsonField(Answer, "ORDERTIME"));
    Check.IsOffline = JsonField(Answer, "is_offline") == "true";
  } else {
    Check.TypeOperation = static_cast<TTypeOperation>(ARow.Int("TYPE"));
    Check.OffID = ARow.Text("NUM");
    Check.UseDate = TDBConnect::LocalDateColumn(ARow, "USE_DATE");
    Check.IsOffline = true;
  }
  return Check;
}

}  // namespace

std::vector<std::string> ExportPdfs(const std::string& AFPNum, TExportSource ASource, const std::filesystem::path& AFolder) {
  const store::TDbRows Rows =
      ASource == TExportSource::esSales ? TDBConnect::GetSaleChecks(AFPNum, true) : TDBConnect::GetOffChecks(AFPNum, false);
  std::vector<std::string> Memo;
  for (const store::TDbRow& Row : Rows) {
    TReservCheck Check;
    try {
      Check = CheckOfRow(Row, AFPNum, ASource);
    } catch (const EConvertError& E) {  // a stored answer without its date
      Memo.push_back("Чек без дати (ID " + Row.Text("ID") + "): " + E.what());
      continue;
    }
    if (!IsExported(Check.TypeOperation)) continue;
    const std::string Pdf = engine::TZelkor::GeneratePDF(Check, TDBConnect::StoredParams(Row.Text("DATA")));
    // An empty result from the generator skips the row silently.
    if (Pdf.empty()) continue;
    // The name is the check's date and time, then its number: number 17 gives
    // "<yyyymmdd>_<hhnnss>_17.pdf".
    const std::filesystem::path File = AFolder / (FormatDateTime("yyyymmdd_hhnnss_", Check.UseDate) + Check.OffID + ".pdf");
    std::ofstream Out(File, std::ios::binary);
    Out << Base64Decode(Pdf);
    // Only failed writes are reported; the closing memo line is added whatever happened.
    if (!Out.flush()) Memo.push_back("Не вдалося записати файл " + File.string());
  }
  Memo.emplace_back("Операція завершена");
  return Memo;
}

}  // namespace rivonex::shell
