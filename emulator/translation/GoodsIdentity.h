#pragma once
// How an item names its goods to the connector: the name, and the goods codes that the till
// writes into the name or sends as the tag code.

#include "common/Json.h"
#include "emulator/translation/ItemRecord.h"

namespace quedrin {

// Adds "uktzed" and "bar_code" as the item gives them, then "name", to AProduct:
// - a first name part that begins with digits (possibly none) and "#" (or "*" when it holds no
//   "#") gives those digits: up to 12 of them are the "uktzed"; of more, the first 10 are the
//   "uktzed" and the rest the "bar_code". The name goes on after the mark, trimmed;
// - otherwise the tag code, when not blank, is the "bar_code";
// - otherwise more than 8 digits at the start of the name (blanks allowed before them and one among
//   them) are the "bar_code", and the name is what follows them, trimmed.
void AddGoodsIdentity(common::TJsonValue& AProduct, const TItemRecord& AItem);

}  // namespace quedrin
