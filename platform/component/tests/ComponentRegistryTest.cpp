/*
 * Tests the registry end to end: the regcomp tool, run as a child process, writes registries, and
 * this process reads them through IsComponentRegistered and CreateComponent and calls the echo
 * component. The fixture points both XDG variables at temporary folders, and RegComp hands the
 * child the same data home. The tool and the test therefore share one user registry, and no real
 * registry is touched.
 */
#include "platform/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TestSupport.h"

using namespace platform;
using testsupport::TChildProcess;
using testsupport::TScopedVariable;
using testsupport::TTempDir;

namespace {

class ComponentRegistryTest : public ::testing::Test {
protected:
  // regcomp with the test's registry; its exit status.
  int RegComp(const std::vector<std::string>& AArgs, std::string* AError = nullptr) {
    TChildProcess Tool(REGCOMP_PATH, AArgs, {"XDG_DATA_HOME=" + FData.Path().string()});
    const int Status = Tool.Wait();
    if (AError) *AError = Tool.StdErr();
    return Status;
  }

  std::string Registry() const { return testsupport::ReadFileText(ComponentRegistryFile()); }

  TTempDir FData;
  // Each variable is declared after the folder it names: members are built in declaration order,
  // and Path() must already be valid.
  TScopedVariable FVariable{"XDG_DATA_HOME", FData.Path().string()};
  TTempDir FMachine;
  TScopedVariable FMachineVariable{"XDG_DATA_DIRS", FMachine.Path().string()};
};

}  // namespace

TEST_F(ComponentRegistryTest, RegcompRegistersAndUnregistersTheLibrarysClassesKeepingOthers) {
  // A section of another component, written beforehand, must survive both registering and
  // unregistering.
  std::ofstream(ComponentRegistryFile()) << "[Other.Thing]\nLibrary=/opt/other.so\nClass=COther\n";
  ASSERT_EQ(RegComp({ECHO_COMPONENT_PATH}), 0);
  const std::string Library = std::filesystem::canonical(ECHO_COMPONENT_PATH).string();
  const std::string Text = Registry();
  EXPECT_NE(Text.find("[Other.Thing]"), std::string::npos) << Text;
  // Both the plain and the versioned identifier get a section, with the canonical library path.
  EXPECT_NE(Text.find("[Test.Echo]\nLibrary=" + Library + "\nClass=CEcho\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("[Test.Echo.1]\nLibrary=" + Library + "\nClass=CEcho\n"), std::string::npos) << Text;
  EXPECT_TRUE(IsComponentRegistered("test.ECHO"));
  EXPECT_TRUE(IsComponentRegistered("Test.Echo.1"));

  // Registering again replaces the sections instead of adding to them.
  ASSERT_EQ(RegComp({ECHO_COMPONENT_PATH}), 0);
  // The output is compared whole, so a second run must give exactly the same bytes.
  EXPECT_EQ(Registry(), Text);

  ASSERT_EQ(RegComp({"-u", ECHO_COMPONENT_PATH}), 0);
  EXPECT_FALSE(IsComponentRegistered("Test.Echo"));
  EXPECT_FALSE(IsComponentRegistered("Test.Echo.1"));
  EXPECT_TRUE(IsComponentRegistered("Other.Thing"));

  // Unregistering the last component leaves no registry behind.
  std::filesystem::remove(ComponentRegistryFile());
  ASSERT_EQ(RegComp({ECHO_COMPONENT_PATH}), 0);
  ASSERT_EQ(RegComp({"-u", ECHO_COMPONENT_PATH}), 0);
  EXPECT_FALSE(std::filesystem::exists(ComponentRegistryFile()));
}

// Giving the tool the machine folder as its data home makes it write FMachine/components.ini,
// which this process reads through XDG_DATA_DIRS as a machine-wide registry.
TEST_F(ComponentRegistryTest, MachineWideRegistrationsAreFoundAfterTheUsersOwn) {
  // As a package registers at install: regcomp writing the registry of a machine-wide data folder.
  TChildProcess Tool(REGCOMP_PATH, {ECHO_COMPONENT_PATH}, {"XDG_DATA_HOME=" + FMachine.Path().string()});
  ASSERT_EQ(Tool.Wait(), 0) << Tool.StdErr();
  EXPECT_FALSE(std::filesystem::exists(ComponentRegistryFile()));
  EXPECT_TRUE(IsComponentRegistered("Test.Echo"));
  EXPECT_EQ(CreateComponent("Test.Echo")->Invoke("Kind").AsInteger(), 7);

  // The user's own entry wins.
  std::ofstream(ComponentRegistryFile()) << "[Test.Echo]\nLibrary=" << ECHO_COMPONENT_PATH << "\nClass=CElsewhere\n";
  // The user's section is found first and shadows the machine one. The library does not make its
  // class CElsewhere, so creation fails rather than falling back.
  EXPECT_THROW(CreateComponent("Test.Echo"), EComponentError);
}

TEST_F(ComponentRegistryTest, RegcompRefusesWhatIsNoComponentLibrary) {
  const auto NotALibrary = FData.Path() / "notes.txt";
  std::ofstream(NotALibrary) << "hello";
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    std::string Error;
  };
  for (const TCase& C : {
           // Status 1 is for a file that cannot be used and status 2 for bad arguments. Even the
           // tool's own executable is refused as a component library.
           TCase{{(FData.Path() / "missing.so").string()}, 1, "regcomp: cannot find "},
           TCase{{NotALibrary.string()}, 1, "regcomp: cannot load "},
           TCase{{REGCOMP_PATH}, 1, "regcomp: cannot load "},
           TCase{{}, 2, "Usage: regcomp [-u] FILE"},
           TCase{{"-x", ECHO_COMPONENT_PATH}, 2, "regcomp: unexpected argument \"-x\""},
       }) {
    std::string Error;
    EXPECT_EQ(RegComp(C.Args, &Error), C.Status) << Error;
    // Position 0 means the error text begins with the expected words; what follows may vary.
    EXPECT_EQ(Error.find(C.Error), 0u) << Error;
  }
  EXPECT_FALSE(std::filesystem::exists(ComponentRegistryFile()));
}

TEST_F(ComponentRegistryTest, ObjectsAreCalledByNameWithConvertedArgumentsAndRaiseEvents) {
  ASSERT_EQ(RegComp({ECHO_COMPONENT_PATH}), 0);
  const std::unique_ptr<IDispatch> Echo = CreateComponent("TEST.echo");
  // The text "40" is parsed where an integer is taken, and 0 is quoted as its digits.
  EXPECT_EQ(Echo->Invoke("add", {TVariant(2), TVariant("40")}).AsInteger(), 42);
  EXPECT_EQ(Echo->Invoke("QUOTE", {TVariant(0)}).AsString(), "[0]");
  EXPECT_EQ(Echo->Invoke("name").AsString(), "echo");
  // The setter stores the integer 15 as the text "15".
  Echo->PutProperty("Name", TVariant(15));
  EXPECT_EQ(Echo->Invoke("Name").AsString(), "15");

  std::vector<std::string> Events;
  Echo->Advise([&](std::string_view AEvent, const TArguments& AArgs) {
    Events.push_back(std::string(AEvent) + "(" + AArgs.at(0).AsString() + ")");
  });
  Echo->Invoke("Complete", {TVariant(-1)});
  // The handler runs inside Invoke on this thread, so the event is already recorded.
  EXPECT_EQ(Events, std::vector<std::string>{"OnDone(-1)"});

  struct TCase {
    std::function<void()> Call;
    std::string Error;
  };
  // A call that cannot be made raises the EDispatchError texts. A member's own exception passes
  // through Invoke unchanged, as the Fail case shows.
  for (const TCase& C : {
           TCase{[&] { Echo->Invoke("Missing"); }, "Unknown name."},
           TCase{[&] { Echo->Invoke("Add", {TVariant(1)}); }, "Invalid number of parameters."},
           TCase{[&] { Echo->Invoke("Add", {TVariant(1), TVariant("x")}); }, "Type mismatch."},
           TCase{[&] { Echo->PutProperty("Kind", TVariant(1)); }, "Property is read-only."},
           TCase{[&] { Echo->Invoke("Fail"); }, "failed on purpose"},
       }) {
    try {
      C.Call();
      ADD_FAILURE() << C.Error << " not raised";
    } catch (const std::exception& E) {
      EXPECT_EQ(std::string(E.what()), C.Error);
    }
  }
}

TEST_F(ComponentRegistryTest, CreationSaysWhyItFailed) {
  std::ofstream(ComponentRegistryFile()) << "[Gone.Thing]\nLibrary=" << (FData.Path() / "gone.so").string()
                                         << "\nClass=CGone\n[Wrong.Class]\nLibrary=" << ECHO_COMPONENT_PATH
                                         << "\nClass=CNothing\n";
  struct TCase {
    std::string ProgId;
    std::string Error;
  };
  for (const TCase& C : {
           TCase{"Never.Registered", "Class not registered: Never.Registered"},
           TCase{"Gone.Thing", "Cannot load " + (FData.Path() / "gone.so").string()},
           TCase{"Wrong.Class", std::string(ECHO_COMPONENT_PATH) + " does not make CNothing (Wrong.Class)"},
       }) {
    try {
      CreateComponent(C.ProgId);
      ADD_FAILURE() << C.ProgId << " was created";
    } catch (const EComponentError& E) {
      // The match is on the prefix, because the Gone.Thing message goes on with the dynamic
      // loader's reason.
      EXPECT_EQ(std::string(E.what()).find(C.Error), 0u) << E.what();
    }
  }
}
