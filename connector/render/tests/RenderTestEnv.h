#pragma once
// What the render tests share: a connector context on a fresh temporary folder (config.ini read
// through a real store, a real log file) and the receipt texts as the text form hands them over.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/Log.h"
#include "connector/context/Context.h"
#include "connector/store/Store.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace rivonex::render::testing {

inline constexpr const char* kFP = "4000000001";

// The lines joined with CR LF after each, as a receipt text.
std::string ReceiptText(const std::vector<std::string>& ALines);
std::string ReceiptBase64(const std::vector<std::string>& ALines);

// An offline sale at AColumns characters a line: header and products, the fiscal number and date
// lines, then the right-aligned mode line and what follows it. AProducts products of two lines each.
std::vector<std::string> OfflineSaleLines(size_t AColumns, int AProducts);
// The text printed before the mode line of OfflineSaleLines.
size_t OfflineSaleUpperLineCount(int AProducts);

class RenderFixture : public ::testing::Test {
protected:
  // The log's lines so far without their time stamps, as "DEBUG_<register>:<message>".
  std::vector<std::string> LoggedLines();
  // A file of the test's folder holding ABytes.
  std::filesystem::path WriteFile(const std::string& AName, std::string_view ABytes) const;

  testsupport::TTempDir FDir;
  testsupport::TTestClock FClock;
  store::TStore FStore{FDir.Path() / "data", false};
  common::TLoggerThread FLog{FClock, FDir.Path() / "logs"};
  TContext FContext{FClock, &FLog, FStore, nullptr};
  common::TContextScope FScope{FContext};
};

}  // namespace rivonex::render::testing
