#pragma once
// The request parameter list: the ordered name=value lines that carry one API request through
// the connector. Names match without regard to ASCII letter case, the first line of a name wins,
// and an absent name reads as the empty text.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct TParamLine {
  std::string Name;
  std::string Value;
};

class TParamList {
public:
  TParamList() = default;
  TParamList(std::initializer_list<TParamLine> ALines);

  // Appends a line; never replaces an earlier line of the same name. The value is taken over, so
  // a large one is not copied.
  void Add(std::string_view AName, std::string AValue);
  // Replaces the value of the first line of that name, or appends a line.
  void Set(std::string_view AName, std::string_view AValue);
  // The value of the first line of that name; empty when absent.
  std::string Value(std::string_view AName) const;
  bool Contains(std::string_view AName) const { return FirstLine(AName) != kNoLine; }
  // Removes the first line of that name, if any (a later line of the name then answers).
  void RemoveFirst(std::string_view AName);

  const std::vector<TParamLine>& Lines() const { return FLines; }
  bool Empty() const { return FLines.empty(); }
  size_t Size() const { return FLines.size(); }

  // "name=value" lines joined by CR LF: the stored and logged form of the list.
  std::string Text() const;
  // Reads the stored form back: one line per CR LF or LF, split at the first "=".
  static TParamList FromText(std::string_view AText);

private:
  static constexpr size_t kNoLine = static_cast<size_t>(-1);
  // One entry of the name index: a name's hash (any letter case) and its first line.
  struct TSlot {
    size_t Hash = 0;
    size_t Line = kNoLine;
  };

  // The index of the first line of that name, or kNoLine.
  size_t FirstLine(std::string_view AName) const;
  // The slot holding AName's first line, or the free slot where it belongs.
  size_t FindSlot(std::string_view AName, size_t AHash) const;
  // Makes room in the index for ANames distinct names.
  void ReserveNames(size_t ANames);

  std::vector<TParamLine> FLines;
  // Name -> first line, so lookups stay cheap on long lists: an open-addressing table over
  // FLines (no second copy of any name), a power of two in size and at most half full.
  std::vector<TSlot> FIndex;
  size_t FNames = 0;
};

// Reads the fields of one item of a list in a parameter list ("products[2][cost]"). Reports read
// every field of every stored sale, so the name is built in one reused buffer.
class TListItem {
public:
  TListItem(const TParamList& AParams, std::string_view AList, int AIndex);
  std::string Field(std::string_view AName);

private:
  const TParamList& FParams;
  std::string FName;
  size_t FPrefixSize;
};

bool SameTextAscii(std::string_view A, std::string_view B);
std::string LowerAscii(std::string_view AText);
std::string UpperAscii(std::string_view AText);

}  // namespace common
