#pragma once
// One row of a query result, copied out of the statement so that no cursor outlives the
// operation that ran it. Columns are found by name without regard to ASCII letter case, as
// SQLite itself treats them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rivonex::store {

// A value as SQLite stores it: null, integer, real or text. Also the type of a bound parameter.
using TDbValue = std::variant<std::monostate, int64_t, double, std::string>;

class TDbRow {
 public:
  TDbRow(std::shared_ptr<const std::vector<std::string>> AColumns, std::vector<TDbValue> AValues);

  const std::vector<std::string>& Columns() const { return *FColumns; }
  bool IsNull(std::string_view AColumn) const;
  // Null reads as the empty text; numbers as their decimal text.
  std::string Text(std::string_view AColumn) const;
  // Null reads as 0; a text that is no integer raises EConvertError.
  int64_t Int(std::string_view AColumn) const;
  // Null reads as 0; a text that is no number raises EConvertError.
  double Float(std::string_view AColumn) const;

 private:
  // Raises std::out_of_range for a column the query did not select.
  const TDbValue& Find(std::string_view AColumn) const;

  std::shared_ptr<const std::vector<std::string>> FColumns;
  std::vector<TDbValue> FValues;
};

using TDbRows = std::vector<TDbRow>;

std::string DbValueText(const TDbValue& AValue);

}  // namespace rivonex::store
