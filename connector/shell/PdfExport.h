#pragma once
// The PDF exports of the service operations: the register's sales of the current shift, or its
// offline checks waiting for upload, one PDF each (service checks, sales and returns, shift
// operations, cash withdrawals), named "yyyymmdd_hhnnss_<fiscal number>.pdf" by the check's date.

#include <filesystem>
#include <string>
#include <vector>

namespace rivonex::shell {

enum class TExportSource { esSales, esOfflineChecks };

// Writes the PDFs into AFolder (which must exist); the memo lines: a line per file that could not
// be written, then "Операція завершена". Raises when the store cannot be read.
std::vector<std::string> ExportPdfs(const std::string& AFPNum, TExportSource ASource, const std::filesystem::path& AFolder);

}  // namespace rivonex::shell
