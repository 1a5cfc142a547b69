/*
 * Rewrites a TrueType font so that its post table keeps only the 32-byte version 3 header, and
 * keeps one rewritten copy per source path in a temporary file for the process's lifetime. Tables
 * splits the font into tagged tables through its directory, FontWithoutGlyphNames cuts the post
 * table, and Assemble writes a new directory with fresh per-table checksums and the head table's
 * whole-font adjustment. TFontCopies maps source paths to copies under a mutex and deletes the
 * files when it is destroyed at exit.
 */
#include "connector/render/FontFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace rivonex::render {

namespace {

constexpr size_t kTableRecordSize = 16;
constexpr size_t kDirectoryHeaderSize = 12;
constexpr size_t kPostHeaderSize = 32;
constexpr uint32_t kPostVersion3 = 0x00030000;
constexpr uint32_t kFontChecksumMagic = 0xB1B0AFBA;

// Reads a big-endian word and checks bounds, so a truncated directory throws instead of reading
// past the end.
uint32_t Read32(std::string_view ABytes, size_t AAt) {
  if (AAt + 4 > ABytes.size()) throw std::runtime_error("font file cut short");
  return uint32_t(uint8_t(ABytes[AAt])) << 24 | uint32_t(uint8_t(ABytes[AAt + 1])) << 16 |
         uint32_t(uint8_t(ABytes[AAt + 2])) << 8 | uint32_t(uint8_t(ABytes[AAt + 3]));
}

// Writes a big-endian word; the caller must provide 4 bytes of room at AAt.
void Write32(std::string& ABytes, size_t AAt, uint32_t AValue) {
  for (int I = 0; I < 4; ++I) ABytes[AAt + I] = char(AValue >> (24 - 8 * I));
}

// The sum of the 32-bit words of a table padded with zeros to a whole word.
uint32_t TableChecksum(std::string_view ATable) {
  uint32_t Sum = 0;
  std::string Padded(ATable);
  // Rounds up to a whole word, for example 5 bytes to 8.
  Padded.resize((Padded.size() + 3) / 4 * 4, '\0');
  for (size_t At = 0; At < Padded.size(); At += 4) Sum += Read32(Padded, At);
  return Sum;
}

struct TTable {
  std::string Tag;
  std::string Bytes;
};

std::vector<TTable> Tables(std::string_view AFont) {
  if (AFont.size() < kDirectoryHeaderSize) throw std::runtime_error("no TrueType font");
  const uint32_t Version = Read32(AFont, 0);
  if (Version != 0x00010000 && Version != 0x74727565) throw std::runtime_error("no TrueType font");
  const size_t Count = uint8_t(AFont[4]) << 8 | uint8_t(AFont[5]);
  std::vector<TTable> Result;
  for (size_t I = 0; I < Count; ++I) {
    const size_t Record = kDirectoryHeaderSize + I * kTableRecordSize;
    const uint32_t Offset = Read32(AFont, Record + 8), Length = Read32(AFont, Record + 12);
    // The length is compared with the room left after the offset, so the sum of offset and length
    // cannot overflow.
    if (Offset > AFont.size() || Length > AFont.size() - Offset) throw std::runtime_error("font table out of the file");
    Result.push_back({std::string(AFont.substr(Record, 4)), std::string(AFont.substr(Offset, Length))});
  }
  return Result;
}

// The font file of ATables in their order, each table on a 4-byte boundary, with its checksums.
std::string Assemble(std::string_view AHeader, std::vector<TTable>& ATables) {
  // Keeps the original 12-byte header. Its table count still holds because Tables returns exactly
  // the counted tables.
  std::string Font(AHeader.substr(0, kDirectoryHeaderSize));
  Font.resize(kDirectoryHeaderSize + ATables.size() * kTableRecordSize, '\0');
  size_t HeadAt = std::string::npos;
  for (size_t I = 0; I < ATables.size(); ++I) {
    const size_t Record = kDirectoryHeaderSize + I * kTableRecordSize;
    if (ATables[I].Tag == "head") {
      if (ATables[I].Bytes.size() < 12) throw std::runtime_error("font head table cut short");
      // head's checksum adjustment, at offset 8, must be zero both in its own table checksum and
      // in the whole-font sum.
      Write32(ATables[I].Bytes, 8, 0);  // the whole-font checksum is worked out last
      HeadAt = Font.size();
    }
    Font.replace(Record, 4, ATables[I].Tag);
    Write32(Font, Record + 4, TableChecksum(ATables[I].Bytes));
    // The current size is where this table's data starts, since data is appended after the
    // directory and each earlier padded table.
    Write32(Font, Record + 8, uint32_t(Font.size()));
    Write32(Font, Record + 12, uint32_t(ATables[I].Bytes.size()));
    Font += ATables[I].Bytes;
    // Pads to a 4-byte boundary so that the next table's offset is aligned.
    Font.resize((Font.size() + 3) / 4 * 4, '\0');
  }
  // The adjustment is the constant minus the sum of the whole font with the field zeroed; HeadAt +
  // 8 is that field in the assembled bytes.
  if (HeadAt != std::string::npos) Write32(Font, HeadAt + 8, kFontChecksumMagic - TableChecksum(Font));
  return Font;
}

// The process's copies, removed when it ends.
class TFontCopies {
public:
  ~TFontCopies() {
    std::error_code Ignored;
    for (const auto& [Source, Copy] : FCopies) std::filesystem::remove(Copy, Ignored);
  }

  const std::string& Copy(const std::string& AFontFile) {
    std::lock_guard Guard(FLock);
    // A returned reference stays valid: std::map nodes do not move on insertion, and entries are
    // removed only at destruction.
    if (const auto Known = FCopies.find(AFontFile); Known != FCopies.end()) return Known->second;
    std::ifstream Source(AFontFile, std::ios::binary);
    if (!Source) throw std::runtime_error("cannot read the font " + AFontFile);
    const std::string Bytes{std::istreambuf_iterator<char>(Source), std::istreambuf_iterator<char>()};
    const std::string Font = FontWithoutGlyphNames(Bytes);
    std::string Path = (std::filesystem::temp_directory_path() / "rivonex-font-XXXXXX").string();
    // mkstemp replaces the XXXXXX in Path in place and creates the file exclusively, so concurrent
    // processes get distinct files.
    const int File = ::mkstemp(Path.data());
    if (File < 0) throw std::runtime_error("cannot make a copy of the font " + AFontFile);
    // A single write call; a short write counts as a failure.
    const bool Written = ::write(File, Font.data(), Font.size()) == ssize_t(Font.size());
    ::close(File);
    if (!Written) {
      std::error_code Ignored;
      std::filesystem::remove(Path, Ignored);
      throw std::runtime_error("cannot write a copy of the font " + AFontFile);
    }
    return FCopies.emplace(AFontFile, std::move(Path)).first->second;
  }

private:
  std::mutex FLock;
  std::map<std::string, std::string> FCopies;
};

}  // namespace

std::string FontWithoutGlyphNames(std::string_view AFontBytes) {
  std::vector<TTable> Tables = render::Tables(AFontBytes);
  for (TTable& Table : Tables)
    if (Table.Tag == "post" && Table.Bytes.size() >= kPostHeaderSize) {
      Table.Bytes.resize(kPostHeaderSize);
      // Version 3 means no glyph names; the rest of the header is kept.
      Write32(Table.Bytes, 0, kPostVersion3);
    }
  return Assemble(AFontBytes, Tables);
}

const std::string& EmbeddableFontFile(const std::string& AFontFile) {
  // A function-local static is built thread-safely at the first call and destroyed at exit, which
  // removes the copies.
  static TFontCopies Copies;
  return Copies.Copy(AFontFile);
}

}  // namespace rivonex::render
