#pragma once
// The ordered list of named text fields that a command carries and an answer fills.

#include <string>
#include <string_view>
#include <vector>

namespace paylink {

struct TField {
  std::string FName;
  std::string FValue;
  bool operator==(const TField&) const = default;
};

class TFieldList {
 public:
  // Replaces the value of the field with exactly this name, else appends the pair.
  void Set(std::string_view AName, std::string_view AValue);
  void Append(TField AField) { FItems.push_back(std::move(AField)); }
  const TField* Find(std::string_view AName) const;
  const std::vector<TField>& Items() const noexcept { return FItems; }
  void Clear() noexcept { FItems.clear(); }

 private:
  std::vector<TField> FItems;
};

}  // namespace paylink
