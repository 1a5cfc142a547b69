/*
 * Checks that Kopecks turns hryvnias into kopecks by multiplying by a hundred and sending exact
 * halves to the even kopeck, for positive, negative, zero and large amounts.
 */
#include "payment/drivers/VendorLibraries.h"

#include <gtest/gtest.h>

namespace {

TEST(VendorLibraries, KopecksAreHryvniasTimesAHundredRoundedHalfToEven) {
  const struct {
    double Hryvnias;
    std::int64_t Kopecks;
  } kCases[] = {
      {0.125, 12}, {0.375, 38}, {0.625, 62}, {0.875, 88},  // exact halves go to the even kopeck
      {0.1, 10},   {19.99, 1999}, {7, 700},  {0, 0},
      {-0.125, -12}, {-10, -1000}, {1234567.89, 123456789},
  };
  for (const auto& C : kCases) EXPECT_EQ(payment::vendor::Kopecks(C.Hryvnias), C.Kopecks) << C.Hryvnias;
}

}  // namespace
