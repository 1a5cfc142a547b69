/*
 * Reads and writes the INI component registry and makes component objects from it. Lookups go
 * through FindEntry, which reads the user's file and then each machine-wide file again on every
 * call, so nothing is cached between calls. Changes go through Load, then an edit of one section,
 * then Save, and only ever touch the user's file. CreateComponent turns a found entry into an
 * object by loading the entry's library and calling its exported factory with the entry's class
 * name.
 */
#include "platform/ComponentRegistry.h"

#include <dlfcn.h>

#include <optional>
#include <vector>

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include "platform/ComponentExports.h"
#include "platform/XdgFolders.h"

namespace platform {

namespace {

constexpr const char* kLibraryKey = "Library";
constexpr const char* kClassKey = "Class";

// A registry file as it is now; a missing file is an empty registry.
void Load(CSimpleIniA& AIni, const std::filesystem::path& AFile = ComponentRegistryFile()) {
  AIni.SetUnicode(true);
  // Without spaces, values are written as "Library=/path" with no blanks around "=", the exact
  // form the tests search for.
  AIni.SetSpaces(false);
  // The result is not checked, so a missing or unreadable file leaves AIni empty.
  AIni.LoadFile(AFile.c_str());
}

// Writes the user's registry; one without sections is removed, so unregistering everything
// leaves nothing behind.
void Save(CSimpleIniA& AIni) {
  const std::filesystem::path File = ComponentRegistryFile();
  std::error_code Error;
  CSimpleIniA::TNamesDepend Sections;
  AIni.GetAllSections(Sections);
  if (Sections.empty()) {
    std::filesystem::remove(File, Error);
    if (Error) throw EComponentError("Cannot remove " + File.string());
    return;
  }
  // The user's data folder may not exist yet when the first component is registered.
  std::filesystem::create_directories(File.parent_path(), Error);
  if (AIni.SaveFile(File.c_str(), false) < 0) throw EComponentError("Cannot write " + File.string());
}

struct TEntry {
  std::string Library;
  std::string ClassName;
};

// The entry of AProgId in the user's registry, else in the first machine-wide one naming it.
std::optional<TEntry> FindEntry(std::string_view AProgId) {
  std::vector<std::filesystem::path> Files{ComponentRegistryFile()};
  for (const std::filesystem::path& Folder : XdgDataDirs()) Files.push_back(Folder / "components.ini");
  const std::string Section(AProgId);
  for (const std::filesystem::path& File : Files) {
    CSimpleIniA Ini;
    Load(Ini, File);
    // A negative size means the section is absent. CSimpleIniA compares section names without
    // regard to case, so "test.ECHO" finds "[Test.Echo]". A section that lacks the keys still
    // counts, with empty strings.
    if (Ini.GetSectionSize(Section.c_str()) >= 0)
      return TEntry{Ini.GetValue(Section.c_str(), kLibraryKey, ""), Ini.GetValue(Section.c_str(), kClassKey, "")};
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path ComponentRegistryFile() { return XdgDataHome() / "components.ini"; }

bool IsComponentRegistered(std::string_view AProgId) { return FindEntry(AProgId).has_value(); }

void RegisterComponentClass(std::string_view AProgId, const std::filesystem::path& ALibrary,
                            std::string_view AClassName) {
  CSimpleIniA Ini;
  Load(Ini);
  const std::string Section(AProgId);
  // The whole section is dropped first, so keys other than Library and Class do not survive
  // registering again.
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
  const std::string Section(AProgId);
  const std::optional<TEntry> Entry = FindEntry(AProgId);
  if (!Entry || Entry->Library.empty()) throw EComponentError("Class not registered: " + Section);
  const std::string& Library = Entry->Library;
  const std::string& ClassName = Entry->ClassName;
  // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here,
  // with dlerror's reason, rather than on a later call.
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
