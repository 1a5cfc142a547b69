#pragma once
// Text helpers: splitting a text at a separator character without copying it, and the letter
// case and length of UTF-8 texts.

#include <iterator>
#include <string>
#include <string_view>

namespace common {

// The UTF-8 text with its Latin and Cyrillic letters (Ukrainian and Russian, "ґ" included) in upper
// case; every other character is kept as it is.
std::string UpperText(std::string_view AText);
// The number of characters (code points) of a UTF-8 text.
size_t Utf8Length(std::string_view AText);
// ACount characters of a UTF-8 text from character AFirst (counting from 1), fewer where the text
// ends first.
std::string Utf8Copy(std::string_view AText, size_t AFirst, size_t ACount);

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
