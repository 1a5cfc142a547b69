/*
 * Checks LayOutReceipt, which stacks the upper lines, an optional picture with its gap, and the
 * lower lines into pages. Line height 10, gap 5 and picture 100 keep the numbers easy to trace.
 * The last size is the most content a page may hold; each page's tops start again at 0, and
 * content that would pass the limit starts a new page.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "connector/render/ReceiptLayout.h"

using namespace rivonex::render;

namespace {

constexpr double kLine = 10;
constexpr double kGap = 5;
constexpr double kPicture = 100;

TLayoutSizes Sizes(double AMaxPageContent) { return {kLine, kGap, kPicture, AMaxPageContent}; }

std::vector<std::string_view> Lines(size_t ACount, std::string_view AText = "x") {
  return std::vector<std::string_view>(ACount, AText);
}

std::vector<double> Tops(const TLayoutPage& APage) {
  std::vector<double> Tops;
  for (const TPageLine& Line : APage.Lines) Tops.push_back(Line.Top);
  return Tops;
}

using ::testing::ElementsAre;

TEST(ReceiptLayout, UpperTextPictureAndLowerTextFollowEachOther) {
  // Upper lines at 0, 10 and 20 end at 30, so the picture starts after the gap at 35. It ends at
  // 135, where the lower lines begin, and 145 + 10 makes 155.
  const std::vector<TLayoutPage> Pages = LayOutReceipt({"a", "b", "c"}, true, {"d", "e"}, Sizes(10000));
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_THAT(Tops(Pages[0]), ElementsAre(0, 10, 20, 135, 145));
  EXPECT_EQ(Pages[0].Lines[3].Text, "d");
  EXPECT_EQ(Pages[0].PictureTop, 35);
  EXPECT_EQ(Pages[0].ContentHeight, 155);
}

TEST(ReceiptLayout, WithoutPictureTheLinesLeaveNoRoomForIt) {
  // With no picture there is neither gap nor picture room, and PictureTop is unset.
  const std::vector<TLayoutPage> Pages = LayOutReceipt(Lines(3), false, {}, Sizes(10000));
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_THAT(Tops(Pages[0]), ElementsAre(0, 10, 20));
  EXPECT_FALSE(Pages[0].PictureTop);
  EXPECT_EQ(Pages[0].ContentHeight, 30);
}

TEST(ReceiptLayout, ContentBeyondThePageLimitGoesOnFurtherPages) {
  // Ten lines fill 100 of the 105; an eleventh would end at 110, so it opens the next page at 0.
  // 25 lines split as 10, 10 and 5.
  const std::vector<TLayoutPage> Pages = LayOutReceipt(Lines(25), false, {}, Sizes(105));
  ASSERT_EQ(Pages.size(), 3u);
  EXPECT_EQ(Pages[0].Lines.size(), 10u);
  EXPECT_EQ(Pages[1].Lines.size(), 10u);
  EXPECT_EQ(Pages[2].Lines.size(), 5u);
  EXPECT_EQ(Pages[1].Lines.front().Top, 0);
  EXPECT_EQ(Pages[1].ContentHeight, 100);
  EXPECT_EQ(Pages[2].ContentHeight, 50);
}

TEST(ReceiptLayout, PictureThatDoesNotFitMovesWholeToTheNextPage) {
  // Five lines end at 50, and gap plus picture would reach 155, past 130. The picture therefore
  // opens page 2 with its gap at 5, and the lower lines follow at 105 and 115.
  const std::vector<TLayoutPage> Pages = LayOutReceipt(Lines(5), true, Lines(2), Sizes(130));
  ASSERT_EQ(Pages.size(), 2u);
  EXPECT_EQ(Pages[0].Lines.size(), 5u);
  EXPECT_FALSE(Pages[0].PictureTop);
  EXPECT_EQ(Pages[0].ContentHeight, 50);
  EXPECT_EQ(Pages[1].PictureTop, 5);
  EXPECT_THAT(Tops(Pages[1]), ElementsAre(105, 115));
}

TEST(ReceiptLayout, EmptyReceiptIsOneEmptyPage) {
  // Even with nothing to lay out, one page is returned, so a caller always has a page to draw.
  const std::vector<TLayoutPage> Pages = LayOutReceipt({}, false, {}, Sizes(100));
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_TRUE(Pages[0].Lines.empty());
  EXPECT_EQ(Pages[0].ContentHeight, 0);
}

}  // namespace
