#pragma once
// A store on a fresh temporary folder for each test: real zelkor.db and config.ini files.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/ParamList.h"
#include "connector/store/Store.h"
#include "connector/context/Context.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace rivonex::store {

using testsupport::TTempDir;

// A store whose data folder does not exist yet; Bootstrap() creates and connects the database.
class StoreFixture : public ::testing::Test {
 protected:
  explicit StoreFixture(bool ATestMode = false);
  void Bootstrap();
  std::filesystem::path DataDir() const { return FDir.Path() / "Rivonex"; }
  // Raw SQL (one or more statements) for arranging rows the operations under test would not
  // write themselves.
  void Sql(const std::string& ASql);
  int64_t CountRows(const std::string& ATable, const std::string& AWhere = "1");

  TTempDir FDir;
  std::unique_ptr<TStore> FStore;
  testsupport::TTestClock FClock;
  rivonex::TContext FContext{FClock, nullptr, *FStore, nullptr};
  common::TContextScope FScope{FContext};
};

// StoreFixture with the database already bootstrapped.
class StoreDbFixture : public StoreFixture {
 protected:
  void SetUp() override { Bootstrap(); }
};

}  // namespace rivonex::store
