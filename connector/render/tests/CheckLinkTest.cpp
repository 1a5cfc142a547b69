/*
 * Checks the tax-service check link that CheckVerificationLink builds: the host, the date and time
 * of the receipt, and the other values put into the query as they are given. With no
 * TAX_CHECK_HOST configured the link uses the tax cabinet host; once it is configured, that value
 * replaces the scheme and host.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "connector/render/CheckLink.h"
#include "connector/render/tests/RenderTestEnv.h"
#include "connector/store/TParam.h"

using namespace rivonex::render;
using namespace rivonex::render::testing;
using namespace std::chrono;

namespace {

class CheckLink : public RenderFixture {};

// 12 May 2024, 17:08:09.345 on the local clock.
const common::TDateTime kUseDate = common::TDateTime(local_days(2024y / May / 12).time_since_epoch()) + hours(17) +
                                   minutes(8) + seconds(9) + milliseconds(345);

// The date is written as yyyymmdd and the time as hhmmss, so the 345 milliseconds of kUseDate
// leave no trace in time=170809.
TEST_F(CheckLink, DefaultTaxServiceHostWithUseDateAndTimeAndTextsAsGiven) {
  EXPECT_EQ(CheckVerificationLink("A1B2C3", kUseDate, "123456789", "1250.50", kFP),
            "https://cabinet.tax.gov.ua/cashregs/check/?mac=A1B2C3&date=20240512&time=170809&id=123456789"
            "&sm=1250.50&fn=4000000001");
}

TEST_F(CheckLink, ConfiguredHostAndTextsWithoutEscaping) {
  // The configured value is used as scheme, host and port together; the path /cashregs/check/
  // follows it directly.
  rivonex::store::TParam::WriteConfig("TAX_CHECK_HOST", "http://127.0.0.1:18080");
  const common::TDateTime Morning =
      common::TDateTime(local_days(2025y / January / 3).time_since_epoch()) + hours(7) + minutes(5);
  // Empty mac and sum give empty parameters rather than dropping them; the space, "&" and "/" stay
  // unescaped; the hour 7 is padded to "07".
  EXPECT_EQ(CheckVerificationLink("", Morning, "a b&c", "", "40/01"),
            "http://127.0.0.1:18080/cashregs/check/?mac=&date=20250103&time=070500&id=a b&c&sm=&fn=40/01");
}

}  // namespace
