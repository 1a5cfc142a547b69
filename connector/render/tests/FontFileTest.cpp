// The receipt font without its glyph names: every other table unchanged, the file still a sound
// TrueType font (table checksums and the whole-file checksum), and one copy per process.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "connector/render/FontFile.h"
#include "tests/support/TestSupport.h"

using namespace rivonex::render;

namespace {

// The system DejaVu Sans Mono file; each test here needs it present at this path.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The big-endian 32-bit word at AAt, the unit that TrueType offsets, lengths and checksums use.
uint32_t Word(const std::string& ABytes, size_t AAt) {
  return uint32_t(uint8_t(ABytes[AAt])) << 24 | uint32_t(uint8_t(ABytes[AAt + 1])) << 16 |
         uint32_t(uint8_t(ABytes[AAt + 2])) << 8 | uint32_t(uint8_t(ABytes[AAt + 3]));
}

// The TrueType checksum: the bytes are padded with zeros to a multiple of four (5 bytes become 8)
// and their words are summed, wrapping at 32 bits.
uint32_t Sum(std::string ABytes) {
  ABytes.resize((ABytes.size() + 3) / 4 * 4, '\0');
  uint32_t Total = 0;
  for (size_t At = 0; At < ABytes.size(); At += 4) Total += Word(ABytes, At);
  return Total;
}

// Tag -> table bytes, checking each table's recorded checksum on the way (head's is taken with
// its whole-file checksum as zero).
std::map<std::string, std::string> TablesOf(const std::string& AFont) {
  std::map<std::string, std::string> Tables;
  // The table count is the big-endian 16-bit value at offset 4. Table records of 16 bytes (tag,
  // checksum, offset, length) start at offset 12.
  const size_t Count = uint8_t(AFont[4]) << 8 | uint8_t(AFont[5]);
  for (size_t I = 0; I < Count; ++I) {
    const size_t Record = 12 + 16 * I;
    const std::string Tag = AFont.substr(Record, 4);
    std::string Table = AFont.substr(Word(AFont, Record + 8), Word(AFont, Record + 12));
    if (Tag == "head") Table.replace(8, 4, std::string(4, '\0'));
    EXPECT_EQ(Sum(Table), Word(AFont, Record + 4)) << Tag;
    Tables[Tag] = AFont.substr(Word(AFont, Record + 8), Word(AFont, Record + 12));
  }
  return Tables;
}

TEST(FontFile, DropsOnlyTheGlyphNamesAndStaysASoundFont) {
  const std::string Original = testsupport::ReadFileText(kFont);
  const std::string Trimmed = FontWithoutGlyphNames(Original);
  const auto Before = TablesOf(Original), After = TablesOf(Trimmed);
  ASSERT_EQ(Before.size(), After.size());
  for (const auto& [Tag, Table] : Before) {
    // head differs because its whole-file checksum must change once post shrinks, so it is left
    // out of the table-by-table comparison.
    if (Tag == "post" || Tag == "head") continue;
    EXPECT_EQ(After.at(Tag), Table) << Tag;
  }
  // A version 3 post table is only its 32-byte header, with no glyph name data after it.
  EXPECT_EQ(After.at("post").size(), 32u);
  EXPECT_EQ(Word(After.at("post"), 0), 0x00030000u) << "version 3: no glyph names";
  EXPECT_EQ(After.at("post").substr(4, 28), Before.at("post").substr(4, 28)) << "the italic angle and metrics kept";
  // The TrueType rule: once head holds the right adjustment, the whole file sums to this constant.
  EXPECT_EQ(Sum(Trimmed), 0xB1B0AFBAu) << "the whole-file checksum";
  EXPECT_LT(Trimmed.size(), Original.size() - 30000);
}

TEST(FontFile, RefusesWhatIsNoTrueTypeFont) {
  // Empty bytes, text that is no font, and six bytes too short to hold the table records their
  // header announces each raise rather than being read past their end.
  for (const std::string& Bytes : {std::string(), std::string("%PDF-1.4 not a font"), std::string("\0\1\0\0\0\x09", 6)})
    EXPECT_THROW(FontWithoutGlyphNames(Bytes), std::runtime_error);
  EXPECT_THROW(EmbeddableFontFile("/no/such/font.ttf"), std::runtime_error);
}

TEST(FontFile, OneCopyAProcessInTheTemporaryFolder) {
  // Both calls return the same string object, so the trimmed copy is written once per process and
  // then reused.
  const std::string& Copy = EmbeddableFontFile(kFont);
  EXPECT_EQ(&EmbeddableFontFile(kFont), &Copy);
  EXPECT_EQ(std::filesystem::path(Copy).parent_path(), std::filesystem::temp_directory_path());
  EXPECT_EQ(testsupport::ReadFileText(Copy), FontWithoutGlyphNames(testsupport::ReadFileText(kFont)));
}

}  // namespace
