// The day's Z reports (E_Z_REPORT): each register keeps only the reports of its latest date.

#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::store {

namespace TDBConnect {

void AddZReportToArchive(const std::string& AFPNum, const std::string& ADate, const std::string& AZReport) {
  DbInTransaction([&](TDbSession& ASession) {
    ASession.Execute("DELETE FROM E_Z_REPORT WHERE FP_NUM = ?1 AND DATE <> ?2", {AFPNum, ADate});
    ASession.Execute("INSERT INTO E_Z_REPORT (FP_NUM, DATE, Z_REPORT) VALUES (?1, ?2, ?3)", {AFPNum, ADate, AZReport});
  });
}

bool ExistsZReportArchive(const std::string& AFPNum, const std::string& ADate) {
  return DbExists("SELECT 1 FROM E_Z_REPORT WHERE FP_NUM = ?1 AND DATE = ?2", {AFPNum, ADate});
}

TDbRows GetZReportArchive(const std::string& AFPNum, const std::string& ADate) {
  return DbSelect("SELECT * FROM E_Z_REPORT WHERE FP_NUM = ?1 AND DATE = ?2 ORDER BY ID", {AFPNum, ADate});
}

}  // namespace TDBConnect

}  // namespace rivonex::store
