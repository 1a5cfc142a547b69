#pragma once
// Replacing an installed program by the file of an update archive, keeping the old one.

#include <filesystem>
#include <string>

#include "connector/update/UpdateArchive.h"

namespace rivonex::update {

// Replaces the program AName in AFolder (names compared ignoring case) by the archive's file of
// that name. A program that is not installed is not added. The new file is written beside it
// under a temporary name, synced and made executable; the old one keeps its place under its name
// followed by the time "yyyymmdd_hhnnss" (tolvane20261213_103000); then the new one takes the name.
// Returns false, with the installation as it was and the reason logged, when anything fails.
bool ReplaceFileFromZip(const TUpdateArchive& AArchive, const std::string& AName, const std::filesystem::path& AFolder);

}  // namespace rivonex::update
