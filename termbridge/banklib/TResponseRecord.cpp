/*
 * Copies the known tags of terminal messages into two maps, one for texts and one for integers, so
 * BankLib can read the fields of the last answers by tag. Store walks fixed tag tables and takes
 * each tag present, overwriting any earlier value of that tag. StoreStatus does the same and also
 * replaces the status code and text. Clear resets everything, and the getters return 0 or an empty
 * string for a tag that was never stored.
 */
#include "termbridge/banklib/TResponseRecord.h"

#include <utility>

#include "termbridge/link/LinkError.h"

namespace termbridge {

namespace {

// Texts with their capacities (characters without the terminating zero); file data counts as text.
constexpr std::pair<std::uint32_t, std::size_t> kTextFields[] = {
    {15, 100}, {4, 19},   {5, 8},    {6, 15},  {16, 6},  {18, 12},  {23, 26},  {26, 16},    {46, 32},
    {68, 1200}, {76, 1024}, {29, 999}, {67, 999}, {84, 300}, {86, 128}, {58, 107}, {71, 50}, {66, 20},
    {69, 16},  {72, 15},  {59, 3},   {63, 3},  {44, 204800}, {85, 204800}};
// Integers, and bytes (kept as the low byte of their integer).
constexpr std::uint32_t kIntegerFields[] = {14, 3, 45, 17, 41, 8, 9, 10, 11, 12, 13, 24, 25, 32, 64, 70, 73, 83};
// These tags keep only their low byte: an integer 0x1234 is stored as 0x34.
constexpr std::uint32_t kByteFields[] = {49, 40, 43, 50, 53, 55, 62};
// The totals: read only when the debit amount is there, and then all of them.
constexpr std::uint32_t kTotalsPresence = 35;
// Tag 35 gates the whole group: when it is present all six tags are read, so a message that has
// tag 35 but lacks another of them raises, as the header states.
constexpr std::uint32_t kTotalsFields[] = {34, 35, 36, 37, 38, 39};

constexpr std::uint32_t kTagStatusCode = 30;
constexpr std::uint32_t kTagStatusText = 31;
constexpr std::size_t kStatusTextCapacity = 100;

}  // namespace

void TResponseRecord::Store(const TlvMessage& AMessage) {
  for (const auto& [Tag, Capacity] : kTextFields)
    if (AMessage.Has(Tag)) FTexts[Tag] = AMessage.Text(Tag, Capacity);
  for (const std::uint32_t Tag : kIntegerFields)
    if (AMessage.Has(Tag)) FIntegers[Tag] = AMessage.Integer(Tag);
  for (const std::uint32_t Tag : kByteFields)
    if (AMessage.Has(Tag)) FIntegers[Tag] = AMessage.Integer(Tag) & 0xFF;
  if (AMessage.Has(kTotalsPresence))
    for (const std::uint32_t Tag : kTotalsFields) FIntegers[Tag] = AMessage.Integer(Tag);
}

void TResponseRecord::StoreStatus(const TlvMessage& AMessage) {
  Store(AMessage);
  // A missing code becomes 0 and a missing text becomes empty, so a status from an earlier message
  // never carries over.
  FStatusCode = AMessage.Has(kTagStatusCode) ? AMessage.Integer(kTagStatusCode) & 0xFF : 0;
  FStatusText = AMessage.Has(kTagStatusText) ? AMessage.Text(kTagStatusText, kStatusTextCapacity) : std::string();
}

// Assigning a fresh record empties both maps and the status in one step.
void TResponseRecord::Clear() { *this = TResponseRecord(); }

std::uint32_t TResponseRecord::Integer(std::uint32_t ATag) const {
  const auto Found = FIntegers.find(ATag);
  return Found == FIntegers.end() ? 0 : Found->second;
}

std::string TResponseRecord::Text(std::uint32_t ATag) const {
  const auto Found = FTexts.find(ATag);
  return Found == FTexts.end() ? std::string() : Found->second;
}

}  // namespace termbridge
