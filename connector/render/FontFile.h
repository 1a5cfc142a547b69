#pragma once
// The receipt font as the PDF embeds it. A TrueType font's glyph names (its "post" table) are of
// no use in a PDF, yet the PDF writer copies them whole into every document: a third of the
// embedded font and of the time spent compressing it. So the font is read once per process, its
// glyph names dropped (the table cut to its version 3 header), and the result kept in a file of
// the system's temporary folder that the PDF writer reads; the file goes when the process ends.

#include <string>
#include <string_view>

namespace rivonex::render {

// AFontBytes (a TrueType font) without its glyph names. Raises std::runtime_error for bytes that
// are no TrueType font.
std::string FontWithoutGlyphNames(std::string_view AFontBytes);

// The path of the process's copy of AFontFile without glyph names, made at the first call; any
// thread. Raises std::runtime_error when the font cannot be read or the copy cannot be written.
const std::string& EmbeddableFontFile(const std::string& AFontFile);

}  // namespace rivonex::render
