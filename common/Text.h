#pragma once
// Splitting a text at a separator character without copying it.

#include <iterator>
#include <string_view>

namespace common {

enum class TEmptyParts { epSkip, epKeep };

// The parts of AText between ASeparator characters, in order, as views into AText; for use in a
// range-for. A separator ends a part, so an empty text has no parts and a text that ends in a
// separator has no empty last part (as with lines ended by LF). Other empty parts are skipped
// unless AEmpty is epKeep.
class TTextParts {
public:
  class TIterator {
  public:
    std::string_view operator*() const { return FPart; }
    TIterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return FAtEnd; }

  private:
    friend class TTextParts;
    TIterator(std::string_view AText, char ASeparator, TEmptyParts AEmpty)
        : FRest(AText), FSeparator(ASeparator), FEmpty(AEmpty) {
      Advance();
    }
    void Advance();

    std::string_view FRest;  // the text after the current part and its separator
    std::string_view FPart;
    char FSeparator;
    TEmptyParts FEmpty;
    bool FAtEnd = false;
  };

  TTextParts(std::string_view AText, char ASeparator, TEmptyParts AEmpty = TEmptyParts::epSkip)
      : FText(AText), FSeparator(ASeparator), FEmpty(AEmpty) {}

  TIterator begin() const { return TIterator(FText, FSeparator, FEmpty); }
  std::default_sentinel_t end() const { return {}; }

private:
  std::string_view FText;
  char FSeparator;
  TEmptyParts FEmpty;
};

}  // namespace common
