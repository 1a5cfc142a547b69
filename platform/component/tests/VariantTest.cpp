/*
 * Checks TVariant's conversions case by case: each value's text and integer form, then the values
 * that must be refused with the automation error texts.
 */
#include "platform/Variant.h"

#include <gtest/gtest.h>

using platform::EDispatchError;
using platform::TVariant;

TEST(Variant, ConvertsAsLateBoundCallsConvertTheirArguments) {
  struct TCase {
    TVariant Value;
    std::string Text;
    std::int64_t Integer;
  };
  for (const TCase& C : {
           // Empty gives "" and 0, and " 42 " keeps its blanks as text but is trimmed for the
           // integer. Halves round to even, so 12.5 gives 12, 13.5 gives 14, 37.5 gives 38 and
           // -2.5 gives -2.
           TCase{TVariant(), "", 0},
           TCase{TVariant(0), "0", 0},
           TCase{TVariant(-12345), "-12345", -12345},
           TCase{TVariant(" 42 "), " 42 ", 42},
           TCase{TVariant("12.5"), "12.5", 12},  // half to even
           TCase{TVariant("13.5"), "13.5", 14},
           TCase{TVariant(0.125 * 100), "12.5", 12},
           TCase{TVariant(37.5), "37.5", 38},
           TCase{TVariant(-2.5), "-2.5", -2},
           TCase{TVariant(1e-3), "0.001", 0},
       }) {
    EXPECT_EQ(C.Value.AsString(), C.Text);
    EXPECT_EQ(C.Value.AsInteger(), C.Integer) << C.Text;
  }
}

TEST(Variant, RefusesWhatDoesNotConvert) {
  struct TCase {
    TVariant Value;
    std::string Error;
  };
  for (const TCase& C : {
           // Trailing letters, or blanks alone, give Type mismatch. Twenty digits exceed int64 and
           // give Overflow instead.
           TCase{TVariant("abc"), "Type mismatch."},
           TCase{TVariant("12abc"), "Type mismatch."},
           TCase{TVariant(" "), "Type mismatch."},
           TCase{TVariant("99999999999999999999"), "Overflow."},
           TCase{TVariant(1e30), "Overflow."},
       }) {
    try {
      (void)C.Value.AsInteger();
      ADD_FAILURE() << C.Value.AsString() << " converted";
    } catch (const EDispatchError& E) {
      EXPECT_EQ(std::string(E.what()), C.Error) << C.Value.AsString();
    }
  }
  // As<std::uint8_t> allows only 0 through 255.
  EXPECT_THROW((void)TVariant(256).As<std::uint8_t>(), EDispatchError);
  EXPECT_THROW((void)TVariant(-1).As<std::uint8_t>(), EDispatchError);
  EXPECT_EQ(TVariant("255").As<std::uint8_t>(), 255);
  EXPECT_DOUBLE_EQ(TVariant("-0.5").AsDouble(), -0.5);
}
