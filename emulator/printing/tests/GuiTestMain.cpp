// Fonts and printers need a QGuiApplication on the main thread, as the program has one; the
// tests print on threads of their own.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TGuiApplication : public ::testing::Environment {
public:
  void SetUp() override { FApplication = std::make_unique<QGuiApplication>(FArgc, FArgv); }
  void TearDown() override { FApplication.reset(); }

private:
  int FArgc = 1;
  char FName[5] = "test";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QGuiApplication> FApplication;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TGuiApplication);
  return RUN_ALL_TESTS();
}
