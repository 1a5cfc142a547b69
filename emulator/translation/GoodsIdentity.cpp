#include "emulator/translation/GoodsIdentity.h"

#include <optional>
#include <string>

#include "common/Numbers.h"
#include "emulator/translation/RecordFields.h"

namespace quedrin {

namespace {

using common::TJsonValue;

constexpr std::size_t kLongestUktzed = 12;
constexpr std::size_t kUktzedOfLongCode = 10;
constexpr std::size_t kShortestScannedBarCode = 9;

bool IsBlank(std::string_view AText) { return common::Trim(AText).empty(); }

// The digits before the first "#" (or "*" when there is no "#") of AName1, when only digits stand
// there; the rest of the name after the mark goes to ARest.
std::optional<std::string> CodePrefix(const std::string& AName1, std::string& ARest) {
  const char Mark = AName1.find('#') != std::string::npos ? '#' : '*';
  const std::size_t At = AName1.find(Mark);
  if (At == std::string::npos || !AllDigits(std::string_view(AName1).substr(0, At))) return std::nullopt;
  ARest = common::Trim(std::string_view(AName1).substr(At + 1));
  return AName1.substr(0, At);
}

struct TScannedBarCode {
  std::string FDigits;
  std::string FRest;
};

// The digits at the start of AName: the first blank is passed over wherever it stands, a later one
// ends the scan once digits came (before them it is passed over too), any other character ends it.
// The rest begins with the character that ended the scan, or is the last character when none did.
std::optional<TScannedBarCode> ScanBarCode(const std::string& AName) {
  std::string Digits;
  bool BlankPassed = false;
  std::size_t At = 0;
  for (; At < AName.size(); ++At) {
    const char C = AName[At];
    if (C == ' ') {
      if (BlankPassed && !Digits.empty()) break;
      BlankPassed = true;
    } else if (C >= '0' && C <= '9') {
      Digits += C;
    } else {
      break;
    }
  }
  if (Digits.size() < kShortestScannedBarCode) return std::nullopt;
  const std::size_t RestFrom = At < AName.size() ? At : AName.size() - 1;
  return TScannedBarCode{std::move(Digits), std::string(common::Trim(std::string_view(AName).substr(RestFrom)))};
}

}  // namespace

void AddGoodsIdentity(TJsonValue& AProduct, const TItemRecord& AItem) {
  std::string Name1 = AItem.FName1;
  std::string Name2 = AItem.FName2;
  std::string BarCode;
  std::string Rest;
  if (const std::optional<std::string> Digits = CodePrefix(Name1, Rest)) {
    if (Digits->size() <= kLongestUktzed) {
      AProduct.Add("uktzed", TJsonValue::String(*Digits));
    } else {
      BarCode = Digits->substr(kUktzedOfLongCode);
      AProduct.Add("bar_code", TJsonValue::String(BarCode));
      AProduct.Add("uktzed", TJsonValue::String(Digits->substr(0, kUktzedOfLongCode)));
    }
    Name1 = std::move(Rest);
  } else if (!IsBlank(Name2)) {
    Name2.insert(0, " ");
  }
  if (IsBlank(BarCode) && !IsBlank(AItem.FTagCode)) {
    BarCode = AItem.FTagCode;
    AProduct.Add("bar_code", TJsonValue::String(BarCode));
  }
  std::string Name = Name1 + Name2;
  if (BarCode.empty())
    if (std::optional<TScannedBarCode> Scanned = ScanBarCode(Name)) {
      AProduct.Add("bar_code", TJsonValue::String(std::move(Scanned->FDigits)));
      Name = std::move(Scanned->FRest);
    }
  AProduct.Add("name", TJsonValue::String(std::move(Name)));
}

}  // namespace quedrin
