// regcomp: registers a component library in the component registry, or with -u removes it, by
// calling the library's own registration function (the stand-in for regsvr32).
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/ComponentExports.h"
#include "platform/ComponentRegistry.h"

namespace {

// Printed to stdout for --help, and to stderr with exit status 2 when the arguments do not fit.
constexpr const char* kUsage =
    "Usage: regcomp [-u] FILE\n"
    "Registers the components of the library FILE in the component registry, or removes them (-u).\n"
    "  -u         unregister\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// Reports on stderr and returns 1, the exit status for load and registration failures; usage
// errors return 2.
int Fail(const std::string& AMessage) {
  std::cerr << "regcomp: " << AMessage << "\n";
  return 1;
}

int Run(const std::filesystem::path& AFile, bool AUnregister) {
  std::error_code Error;
  // Resolves the file to an absolute path without symlinks. A missing file fails here, and the
  // resolved path is what gets loaded and passed to the entry point.
  const std::filesystem::path Library = std::filesystem::canonical(AFile, Error);
  if (Error) return Fail("cannot find " + AFile.string());
  // RTLD_NOW resolves every symbol at load time, so a library with unmet dependencies fails here
  // rather than inside the entry call.
  void* Handle = ::dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) return Fail(std::string("cannot load ") + Library.string() + ": " + ::dlerror());
  const char* Symbol = AUnregister ? platform::kUnregisterServerSymbol : platform::kRegisterServerSymbol;
  const auto Entry = reinterpret_cast<platform::TRegisterServerFunction>(::dlsym(Handle, Symbol));
  // Status is -1 when the symbol is missing. The handle is closed before either outcome is
  // reported, so no return path leaves it open.
  const int Status = Entry ? Entry(Library.c_str()) : -1;
  ::dlclose(Handle);
  if (!Entry) return Fail(Library.string() + " is no component library (" + Symbol + " is missing)");
  if (Status != 0) return Fail(std::string(Symbol) + " in " + Library.string() + " failed (" + std::to_string(Status) + ")");
  std::cout << Symbol << " in " << Library.string() << " succeeded (" << platform::ComponentRegistryFile().string()
            << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool Unregister = false;
  std::string File;
  // Options may come in any order. Only one -u and one file name not starting with '-' are
  // accepted; anything more exits with 2.
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (Arg == "--version") {
      std::cout << "regcomp " << REGCOMP_VERSION << "\n";
      return 0;
    }
    if (Arg == "-u" && !Unregister) {
      Unregister = true;
    } else if (File.empty() && !Arg.starts_with('-')) {
      File = Arg;
    } else {
      std::cerr << "regcomp: unexpected argument \"" << Arg << "\"\n" << kUsage;
      return 2;
    }
  }
  if (File.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  return Run(File, Unregister);
}
