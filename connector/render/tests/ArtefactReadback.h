#pragma once
// Reading the receipt artefacts back with real tools: a QR code with zbarimg. Their warnings go
// nowhere: the tests judge what the tools read.

#include <filesystem>
#include <string>

namespace rivonex::render::testing {

// What zbarimg reads from a PNG file given as its bytes, drawn 4 pixels a pixel first (a scanner
// wants more than one pixel a module).
std::string ScanPng(const std::filesystem::path& AFolder, const std::string& APng);

}  // namespace rivonex::render::testing
