/*
 * Reads typed values out of a materialised row: Find locates a column by name, and each accessor
 * converts whichever variant alternative it holds, with null reading as empty text or zero.
 */
#include "connector/store/DbRow.h"

#include <charconv>
#include <stdexcept>

#include "common/Numbers.h"
#include "common/ParamList.h"

namespace rivonex::store {

using namespace common;

TDbRow::TDbRow(std::shared_ptr<const std::vector<std::string>> AColumns, std::vector<TDbValue> AValues)
    : FColumns(std::move(AColumns)), FValues(std::move(AValues)) {}

const TDbValue& TDbRow::Find(std::string_view AColumn) const {
  // A linear scan, compared without regard to ASCII case; when two selected columns share a name,
  // the first one wins.
  for (size_t I = 0; I < FColumns->size(); ++I)
    if (SameTextAscii((*FColumns)[I], AColumn)) return FValues[I];
  throw std::out_of_range("Поле \"" + std::string(AColumn) + "\" відсутнє у результаті запиту");
}

bool TDbRow::IsNull(std::string_view AColumn) const { return std::holds_alternative<std::monostate>(Find(AColumn)); }

std::string TDbRow::Text(std::string_view AColumn) const { return DbValueText(Find(AColumn)); }

int64_t TDbRow::Int(std::string_view AColumn) const {
  const TDbValue& Value = Find(AColumn);
  if (const auto* Int = std::get_if<int64_t>(&Value)) return *Int;
  // A real is truncated toward zero: 2.9 reads as 2, -2.9 as -2.
  if (const auto* Real = std::get_if<double>(&Value)) return static_cast<int64_t>(*Real);
  if (const auto* Text = std::get_if<std::string>(&Value)) return TextToInt(*Text);
  return 0;
}

double TDbRow::Float(std::string_view AColumn) const {
  const TDbValue& Value = Find(AColumn);
  if (const auto* Int = std::get_if<int64_t>(&Value)) return static_cast<double>(*Int);
  if (const auto* Real = std::get_if<double>(&Value)) return *Real;
  if (const auto* Text = std::get_if<std::string>(&Value)) return TextToFloat(*Text);
  return 0;
}

std::string DbValueText(const TDbValue& AValue) {
  if (const auto* Int = std::get_if<int64_t>(&AValue)) return std::to_string(*Int);
  if (const auto* Text = std::get_if<std::string>(&AValue)) return *Text;
  if (const auto* Real = std::get_if<double>(&AValue)) {
    char Buffer[64];
    // std::to_chars without a format gives the shortest text that reads back as the same double,
    // so 0.1 gives "0.1"; on error the range Buffer..Buffer yields empty text.
    const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, *Real);
    return std::string(Buffer, Error == std::errc() ? End : Buffer);
  }
  return {};
}

}  // namespace rivonex::store
