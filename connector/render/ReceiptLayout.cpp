/*
 * Lays out a receipt as fixed-height items flowing onto pages. TPageFlow keeps the pages, starting
 * with one, and Place stacks each item below the previous one. LayOutReceipt feeds it the upper
 * lines, then the gap and frame as a single item, then the lower lines, and takes the pages once
 * at the end.
 */
#include "connector/render/ReceiptLayout.h"

namespace rivonex::render {

namespace {

class TPageFlow {
public:
  explicit TPageFlow(double AMaxPageContent) : FMaxPageContent(AMaxPageContent) { FPages.emplace_back(); }

  // The top of an item of AHeight placed below everything so far, on a new page when the current
  // one already holds something and would overflow.
  double Place(double AHeight) {
    // A new page starts only when the current one holds something, so an item taller than a page
    // still lands on a page of its own. With a 100 pt limit, 60 pt used and a 50 pt item, a new
    // page starts and the item's top is 0.
    if (FPages.back().ContentHeight > 0 && FPages.back().ContentHeight + AHeight > FMaxPageContent)
      FPages.emplace_back();
    const double Top = FPages.back().ContentHeight;
    FPages.back().ContentHeight += AHeight;
    return Top;
  }

  void PlaceLines(const std::vector<std::string_view>& ALines, double ALineHeight) {
    for (const std::string_view Line : ALines) {
      const double Top = Place(ALineHeight);
      FPages.back().Lines.push_back({Line, Top});
    }
  }

  TLayoutPage& Current() { return FPages.back(); }
  std::vector<TLayoutPage> TakePages() { return std::move(FPages); }

private:
  const double FMaxPageContent;
  std::vector<TLayoutPage> FPages;
};

}  // namespace

std::vector<TLayoutPage> LayOutReceipt(const std::vector<std::string_view>& AUpper, bool APicture,
                                       const std::vector<std::string_view>& ALower, const TLayoutSizes& ASizes) {
  TPageFlow Flow(ASizes.MaxPageContent);
  Flow.PlaceLines(AUpper, ASizes.LineHeight);
  if (APicture) {
    const double Top = Flow.Place(ASizes.PictureGap + ASizes.PictureHeight);
    Flow.Current().PictureTop = Top + ASizes.PictureGap;
  }
  Flow.PlaceLines(ALower, ASizes.LineHeight);
  return Flow.TakePages();
}

}  // namespace rivonex::render
