#pragma once
// Where a receipt's lines and picture go on a roll cut into pages. Content flows top to bottom;
// an item that would take a page past the most it may hold starts the next page. Lengths are in
// points, measured down from the top of a page's content area.

#include <optional>
#include <string_view>
#include <vector>

namespace rivonex::render {

struct TLayoutSizes {
  double LineHeight = 0;
  // Between the upper text and the picture frame.
  double PictureGap = 0;
  double PictureHeight = 0;
  // The most content one page holds: the largest page height less the page's margins.
  double MaxPageContent = 0;
};

struct TPageLine {
  std::string_view Text;
  double Top = 0;
};

struct TLayoutPage {
  std::vector<TPageLine> Lines;
  // The top of the picture frame when the picture is on this page.
  std::optional<double> PictureTop;
  double ContentHeight = 0;
};

// The upper lines, then (with APicture) the gap and the picture frame, then the lower lines, each
// line directly below the one before and the lower text directly below the frame. The gap goes
// with the frame, so the two are never parted. There is always at least one page.
std::vector<TLayoutPage> LayOutReceipt(const std::vector<std::string_view>& AUpper, bool APicture,
                                       const std::vector<std::string_view>& ALower, const TLayoutSizes& ASizes);

}  // namespace rivonex::render
