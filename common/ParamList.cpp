#include "common/ParamList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/Text.h"

namespace common {

namespace {
char LowerChar(char C) { return (C >= 'A' && C <= 'Z') ? char(C + 32) : C; }
char UpperChar(char C) { return (C >= 'a' && C <= 'z') ? char(C - 32) : C; }
}  // namespace

bool SameTextAscii(std::string_view A, std::string_view B) {
  // Names are mostly written in one letter case: the byte comparison settles most calls.
  return A.size() == B.size() &&
         (A == B ||
          std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return LowerChar(X) == LowerChar(Y); }));
}

std::string LowerAscii(std::string_view AText) {
  std::string Result(AText);
  std::transform(Result.begin(), Result.end(), Result.begin(), LowerChar);
  return Result;
}

std::string UpperAscii(std::string_view AText) {
  std::string Result(AText);
  std::transform(Result.begin(), Result.end(), Result.begin(), UpperChar);
  return Result;
}

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

// Eight bytes with their ASCII capitals made small; every other byte (UTF-8 too) as it is.
uint64_t LowerAsciiWord(uint64_t AWord) {
  const uint64_t Low7 = AWord & (0x7F * kEveryByte);
  const uint64_t AboveZ = Low7 + (0x7F - 'Z') * kEveryByte;   // top bit set where a byte is above 'Z'
  const uint64_t FromA = Low7 + (0x80 - 'A') * kEveryByte;    // top bit set where a byte is 'A' or above
  const uint64_t Capitals = FromA & ~AboveZ & ~AWord & (0x80 * kEveryByte);
  return AWord | (Capitals >> 2);
}

// The lower-cased name hashed eight bytes at a time (names are looked up for every field of every
// stored sale a report reads), then mixed so that the low bits that pick a slot depend on all.
size_t NameHash(std::string_view AName) {
  constexpr uint64_t kPrime = 1099511628211ULL;
  uint64_t Hash = 14695981039346656037ULL;
  size_t I = 0;
  for (; I + sizeof(uint64_t) <= AName.size(); I += sizeof(uint64_t)) {
    uint64_t Word;
    std::memcpy(&Word, AName.data() + I, sizeof Word);
    Hash = (Hash ^ LowerAsciiWord(Word)) * kPrime;
  }
  for (; I < AName.size(); ++I) Hash = (Hash ^ static_cast<unsigned char>(LowerChar(AName[I]))) * kPrime;
  Hash ^= Hash >> 33;
  Hash *= 0xFF51AFD7ED558CCDULL;
  Hash ^= Hash >> 33;
  return static_cast<size_t>(Hash);
}

constexpr size_t kMinIndexSize = 16;

}  // namespace

TParamList::TParamList(std::initializer_list<TParamLine> ALines) {
  for (const TParamLine& Line : ALines) Add(Line.Name, Line.Value);
}

size_t TParamList::FindSlot(std::string_view AName, size_t AHash) const {
  const size_t Mask = FIndex.size() - 1;
  for (size_t I = AHash & Mask;; I = (I + 1) & Mask) {
    const TSlot& Slot = FIndex[I];
    if (Slot.Line == kNoLine || (Slot.Hash == AHash && SameTextAscii(FLines[Slot.Line].Name, AName))) return I;
  }
}

size_t TParamList::FirstLine(std::string_view AName) const {
  return FIndex.empty() ? kNoLine : FIndex[FindSlot(AName, NameHash(AName))].Line;
}

void TParamList::ReserveNames(size_t ANames) {
  size_t Size = kMinIndexSize;
  while (Size < 2 * ANames) Size *= 2;
  if (Size <= FIndex.size()) return;
  const std::vector<TSlot> Old = std::exchange(FIndex, std::vector<TSlot>(Size));
  for (const TSlot& Slot : Old)
    if (Slot.Line != kNoLine) FIndex[FindSlot(FLines[Slot.Line].Name, Slot.Hash)] = Slot;
}

void TParamList::Add(std::string_view AName, std::string AValue) {
  ReserveNames(FNames + 1);
  const size_t Hash = NameHash(AName);
  if (TSlot& Slot = FIndex[FindSlot(AName, Hash)]; Slot.Line == kNoLine) {
    Slot = {Hash, FLines.size()};
    ++FNames;
  }
  FLines.push_back({std::string(AName), std::move(AValue)});
}

void TParamList::RemoveFirst(std::string_view AName) {
  const size_t Line = FirstLine(AName);
  if (Line == kNoLine) return;
  // Every later line moves up one place: the index is built again over what remains.
  std::vector<TParamLine> Rest = std::move(FLines);
  Rest.erase(Rest.begin() + std::ptrdiff_t(Line));
  FLines.clear();
  FIndex.clear();
  FNames = 0;
  for (TParamLine& Kept : Rest) Add(Kept.Name, std::move(Kept.Value));
}

void TParamList::Set(std::string_view AName, std::string_view AValue) {
  if (const size_t Line = FirstLine(AName); Line != kNoLine)
    FLines[Line].Value = AValue;
  else
    Add(AName, std::string(AValue));
}

std::string TParamList::Value(std::string_view AName) const {
  const size_t Line = FirstLine(AName);
  return Line == kNoLine ? std::string() : FLines[Line].Value;
}

std::string TParamList::Text() const {
  std::string Result;
  for (size_t I = 0; I < FLines.size(); ++I) {
    if (I > 0) Result += "\r\n";
    Result += FLines[I].Name;
    Result += '=';
    Result += FLines[I].Value;
  }
  return Result;
}

TParamList TParamList::FromText(std::string_view AText) {
  TParamList List;
  // Stored lists are read back for every report: room for all lines is made once.
  const size_t Lines = static_cast<size_t>(std::count(AText.begin(), AText.end(), '\n')) + 1;
  List.FLines.reserve(Lines);
  List.ReserveNames(Lines);
  for (std::string_view Line : TTextParts(AText, '\n')) {
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    if (Line.empty()) continue;
    const size_t Eq = Line.find('=');
    if (Eq == std::string_view::npos)
      List.Add(Line, "");
    else
      List.Add(Line.substr(0, Eq), std::string(Line.substr(Eq + 1)));
  }
  return List;
}

TListItem::TListItem(const TParamList& AParams, std::string_view AList, int AIndex)
    : FParams(AParams), FName(std::string(AList) + "[" + std::to_string(AIndex) + "]["), FPrefixSize(FName.size()) {
  // Room for the longest field name of a check.
  FName.reserve(FPrefixSize + sizeof("payment_method]"));
}

std::string TListItem::Field(std::string_view AName) {
  FName.resize(FPrefixSize);
  FName.append(AName).append("]");
  return FParams.Value(FName);
}

}  // namespace common
