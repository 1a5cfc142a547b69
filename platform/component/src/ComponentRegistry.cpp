#include "platform/ComponentRegistry.h"

#include <dlfcn.h>

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include "platform/ComponentExports.h"
#include "platform/XdgFolders.h"

namespace platform {

namespace {

constexpr const char* kLibraryKey = "Library";
constexpr const char* kClassKey = "Class";

// The registry as it is now; a missing file is an empty registry.
void Load(CSimpleIniA& AIni) {
  AIni.SetUnicode(true);
  AIni.SetSpaces(false);
  AIni.LoadFile(ComponentRegistryFile().c_str());
}

void Save(CSimpleIniA& AIni) {
  const std::filesystem::path File = ComponentRegistryFile();
  std::error_code Ignored;
  std::filesystem::create_directories(File.parent_path(), Ignored);
  if (AIni.SaveFile(File.c_str(), false) < 0) throw EComponentError("Cannot write " + File.string());
}

}  // namespace

std::filesystem::path ComponentRegistryFile() { return XdgDataHome() / "components.ini"; }

bool IsComponentRegistered(std::string_view AProgId) {
  CSimpleIniA Ini;
  Load(Ini);
  return Ini.GetSectionSize(std::string(AProgId).c_str()) >= 0;
}

void RegisterComponentClass(std::string_view AProgId, const std::filesystem::path& ALibrary,
                            std::string_view AClassName) {
  CSimpleIniA Ini;
  Load(Ini);
  const std::string Section(AProgId);
  Ini.Delete(Section.c_str(), nullptr);
  Ini.SetValue(Section.c_str(), kLibraryKey, ALibrary.c_str());
  Ini.SetValue(Section.c_str(), kClassKey, std::string(AClassName).c_str());
  Save(Ini);
}

void UnregisterComponentClass(std::string_view AProgId) {
  CSimpleIniA Ini;
  Load(Ini);
  if (Ini.Delete(std::string(AProgId).c_str(), nullptr)) Save(Ini);
}

std::unique_ptr<IDispatch> CreateComponent(std::string_view AProgId) {
  CSimpleIniA Ini;
  Load(Ini);
  const std::string Section(AProgId);
  const std::string Library = Ini.GetValue(Section.c_str(), kLibraryKey, "");
  const std::string ClassName = Ini.GetValue(Section.c_str(), kClassKey, "");
  if (Library.empty()) throw EComponentError("Class not registered: " + Section);
  void* Handle = ::dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!Handle) throw EComponentError("Cannot load " + Library + ": " + ::dlerror());
  const auto Create = reinterpret_cast<TCreateObjectFunction>(::dlsym(Handle, kCreateObjectSymbol));
  IDispatch* Object = Create ? Create(ClassName.c_str()) : nullptr;
  // The library stays loaded (RTLD_NODELETE): only the reference taken here goes.
  ::dlclose(Handle);
  if (!Object) throw EComponentError(Library + " does not make " + ClassName + " (" + Section + ")");
  return std::unique_ptr<IDispatch>(Object);
}

}  // namespace platform
