#include "common/Text.h"

namespace common {

void TTextParts::TIterator::Advance() {
  while (!FRest.empty()) {
    const size_t Separator = FRest.find(FSeparator);
    FPart = FRest.substr(0, Separator);
    FRest.remove_prefix(Separator == std::string_view::npos ? FRest.size() : Separator + 1);
    if (!FPart.empty() || FEmpty == TEmptyParts::epKeep) return;
  }
  FAtEnd = true;
}

}  // namespace common
