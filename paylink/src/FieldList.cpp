/*
 * Holds fields in insertion order and searches them linearly by exact, case-sensitive name. Set
 * overwrites a match in place, so the field keeps its position. Append adds without a check, so
 * duplicates can exist, and both lookups then reach only the earliest.
 */
#include "paylink/src/FieldList.h"

#include <algorithm>

namespace paylink {

void TFieldList::Set(std::string_view AName, std::string_view AValue) {
  const auto Found = std::find_if(FItems.begin(), FItems.end(), [&](const TField& AField) { return AField.FName == AName; });
  if (Found != FItems.end())
    Found->FValue = AValue;
  else
    FItems.push_back(TField{std::string(AName), std::string(AValue)});
}

const TField* TFieldList::Find(std::string_view AName) const {
  const auto Found = std::find_if(FItems.begin(), FItems.end(), [&](const TField& AField) { return AField.FName == AName; });
  // The pointer stays valid only until the list is next changed.
  return Found != FItems.end() ? &*Found : nullptr;
}

}  // namespace paylink
