#pragma once
// The till's records as the engine hands them over, built field by field from the printer's
// record layouts: code page 866, each beginning with its command.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quedrintest {

inline const std::array<std::string, 8> kNoTaxFields = {"000000", "000000", "000000", "000000",
                                                        "000000", "000000", "000000", "000000"};

// FISC (sale) or BFIS (return).
struct TLongItem {
  std::string FCommand = "FISC";
  std::string FName1 = "Milk";  // UTF-8, padded to 12 characters
  std::int64_t FCost = 2500;
  std::int64_t FPrice = 2500;
  std::string FQuantity = "00000";
  char FUnit = '1';
  std::array<std::string, 8> FTaxFields = kNoTaxFields;
  std::optional<std::string> FGoodsCode;  // 4 characters; given with FDiscount or FName2 too
  char FSign = ' ';
  std::optional<std::int64_t> FDiscount;  // given with FName2 too
  std::string FName2;
  std::string FTag;  // as the engine appends a TGCD code
};

// FICD (sale) or BFCD (return).
struct TShortItem {
  std::string FCommand = "FICD";
  std::string FName1 = "Milk";  // UTF-8, padded to 24 characters
  std::int64_t FCost = 2500;
  std::int64_t FPrice = 2500;
  std::string FQuantity = "000000";
  char FUnit = '1';
  std::string FTaxLetters = "А0";         // UTF-8, two letters
  std::optional<std::string> FGoodsCode;  // 9 characters; given with FDiscount or FName2 too
  char FSign = ' ';
  std::optional<std::int64_t> FDiscount;
  std::string FName2;
  std::string FTag;
};

std::string LongRecord(const TLongItem& AItem);
std::string ShortRecord(const TShortItem& AItem);

// "COMP": the totals of a sale and of a return, then the amounts of the codes 3, 2, 1 and 0.
std::string FixedPaymentRecord(std::int64_t ASaleTotal, std::int64_t AReturnTotal, std::int64_t ACode3,
                               std::int64_t ACode2, std::int64_t ACode1, std::int64_t ACash);
// "comp": the totals, then "code" + amount slots as given (e.g. "01" + Amount(500)).
std::string CodedPaymentRecord(std::int64_t ASaleTotal, std::int64_t AReturnTotal, const std::string& ASlots);

// AValue as AWidth digits.
std::string Digits(std::int64_t AValue, std::size_t AWidth);
inline std::string Amount(std::int64_t AKopecks) { return Digits(AKopecks, 10); }

}  // namespace quedrintest
