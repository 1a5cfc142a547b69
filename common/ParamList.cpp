#include "common/ParamList.h"

#include <algorithm>

#include "common/Text.h"

namespace common {

namespace {
char LowerChar(char C) { return (C >= 'A' && C <= 'Z') ? char(C + 32) : C; }
char UpperChar(char C) { return (C >= 'a' && C <= 'z') ? char(C - 32) : C; }
}  // namespace

bool SameTextAscii(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return LowerChar(X) == LowerChar(Y); });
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

size_t TParamList::TNameHash::operator()(std::string_view AName) const {
  size_t Hash = 14695981039346656037ULL;  // FNV-1a over the lower-cased bytes
  for (char C : AName) Hash = (Hash ^ static_cast<unsigned char>(LowerChar(C))) * 1099511628211ULL;
  return Hash;
}

bool TParamList::TNameEqual::operator()(std::string_view A, std::string_view B) const { return SameTextAscii(A, B); }

TParamList::TParamList(std::initializer_list<TParamLine> ALines) {
  for (const TParamLine& Line : ALines) Add(Line.Name, Line.Value);
}

const TParamLine* TParamList::FindLine(std::string_view AName) const {
  auto It = FFirstLine.find(AName);
  return It == FFirstLine.end() ? nullptr : &FLines[It->second];
}

void TParamList::Add(std::string_view AName, std::string AValue) {
  FFirstLine.try_emplace(std::string(AName), FLines.size());
  FLines.push_back({std::string(AName), std::move(AValue)});
}

void TParamList::Set(std::string_view AName, std::string_view AValue) {
  auto It = FFirstLine.find(AName);
  if (It != FFirstLine.end())
    FLines[It->second].Value = AValue;
  else
    Add(AName, std::string(AValue));
}

std::string TParamList::Value(std::string_view AName) const {
  const TParamLine* Line = FindLine(AName);
  return Line ? Line->Value : std::string();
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
  List.FFirstLine.reserve(Lines);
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

}  // namespace common
