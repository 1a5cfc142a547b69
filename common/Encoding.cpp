/*
 * Encodes and decodes base64, writes decoded bytes to a file or splits them into lines, hashes
 * text to lower-case hex through OpenSSL, and makes random GUID texts. Decoding looks up every
 * byte in kDigits, built at compile time: a fast path takes whole four-digit groups, and the first
 * group holding padding, a blank or a bad byte hands the rest of the text to a bit-accumulating
 * loop.
 */
#include "common/Encoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "common/Numbers.h"
#include "common/Text.h"

namespace common {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both sentinels are negative, so one OR of four table entries shows whether a group holds
// anything but digits.
constexpr signed char kSkipped = -2;
constexpr signed char kInvalid = -1;

// Every byte's meaning in base64 text: its digit (standard or URL-safe), skipped (padding, line
// breaks, blanks) or invalid. Stored sales are decoded for every report, so decoding is a lookup.
constexpr std::array<signed char, 256> kDigits = [] {
  std::array<signed char, 256> Digits{};
  Digits.fill(kInvalid);
  for (int I = 0; I < 64; ++I) Digits[static_cast<unsigned char>(kAlphabet[I])] = static_cast<signed char>(I);
  // The URL-safe digits take the values of "+" and "/", so both alphabets decode alike.
  Digits['-'] = 62;
  Digits['_'] = 63;
  for (char C : {'=', '\r', '\n', ' ', '\t'}) Digits[static_cast<unsigned char>(C)] = kSkipped;
  return Digits;
}();

std::string DigestHex(const EVP_MD* AType, std::string_view AText) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  if (!EVP_Digest(AText.data(), AText.size(), Digest, &Length, AType, nullptr)) throw std::runtime_error("digest failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string Hex;
  for (unsigned int I = 0; I < Length; ++I) {
    Hex += kHex[Digest[I] >> 4];
    Hex += kHex[Digest[I] & 15];
  }
  return Hex;
}

}  // namespace

std::string Base64Text(std::string_view ABytes) {
  std::string Out;
  Out.reserve((ABytes.size() + 2) / 3 * 4);
  size_t I = 0;
  // Whole three-byte groups become four digits; the loop stops with zero, one or two bytes left.
  for (; I + 2 < ABytes.size(); I += 3) {
    const unsigned V = (unsigned char)ABytes[I] << 16 | (unsigned char)ABytes[I + 1] << 8 | (unsigned char)ABytes[I + 2];
    Out += kAlphabet[V >> 18];
    Out += kAlphabet[(V >> 12) & 63];
    Out += kAlphabet[(V >> 6) & 63];
    Out += kAlphabet[V & 63];
  }
  // One byte left gives two digits and "==", two bytes give three digits and "=": "M" encodes as
  // "TQ==".
  if (const size_t Rest = ABytes.size() - I; Rest > 0) {
    const unsigned V = (unsigned char)ABytes[I] << 16 | (Rest > 1 ? (unsigned char)ABytes[I + 1] << 8 : 0);
    Out += kAlphabet[V >> 18];
    Out += kAlphabet[(V >> 12) & 63];
    Out += Rest > 1 ? kAlphabet[(V >> 6) & 63] : '=';
    Out += '=';
  }
  return Out;
}

std::string Base64Decode(std::string_view AText) {
  // An upper bound: each full group yields three bytes, and the extra three cover the tail of the
  // slow path, so no write below passes the end before the final resize.
  std::string Out(AText.size() / 4 * 3 + 3, '\0');
  size_t Size = 0;
  size_t I = 0;
  // Stored text has no breaks or padding inside: whole groups of four digits go at once, and the
  // first group with anything else falls to the digit-by-digit decoding below.
  for (; I + 4 <= AText.size(); I += 4) {
    const signed char A = kDigits[static_cast<unsigned char>(AText[I])];
    const signed char B = kDigits[static_cast<unsigned char>(AText[I + 1])];
    const signed char C = kDigits[static_cast<unsigned char>(AText[I + 2])];
    const signed char D = kDigits[static_cast<unsigned char>(AText[I + 3])];
    if ((A | B | C | D) < 0) break;
    const unsigned V = unsigned(A) << 18 | unsigned(B) << 12 | unsigned(C) << 6 | unsigned(D);
    Out[Size++] = char(V >> 16);
    Out[Size++] = char((V >> 8) & 0xFF);
    Out[Size++] = char(V & 0xFF);
  }
  unsigned Accumulator = 0;
  int Bits = 0;
  for (char C : AText.substr(I)) {
    const signed char Digit = kDigits[static_cast<unsigned char>(C)];
    if (Digit == kSkipped) continue;
    if (Digit == kInvalid) throw EConvertError("Invalid base64 character");
    // Only the lowest Bits + 8 bits matter; older bits shift out of the unsigned value harmlessly.
    // "QQ" holds 12 bits: one byte, 65, goes out and the last four bits are dropped.
    Accumulator = (Accumulator << 6) | unsigned(Digit);
    Bits += 6;
    if (Bits >= 8) {
      Bits -= 8;
      Out[Size++] = char((Accumulator >> Bits) & 0xFF);
    }
  }
  Out.resize(Size);
  return Out;
}

void Base64ToFile(std::string_view AText, const std::string& AFileName) {
  // Decoding first means bad base64 raises before the file is opened, so an existing file is not
  // truncated.
  const std::string Bytes = Base64Decode(AText);
  std::ofstream File(AFileName, std::ios::binary | std::ios::trunc);
  File.write(Bytes.data(), std::streamsize(Bytes.size()));
  // The stream's state covers both a failed open and a failed write.
  if (!File) throw std::runtime_error("Cannot write file " + AFileName);
}

std::vector<std::string> Base64ToLines(std::string_view AText) {
  const std::string Text = Base64Decode(AText);
  std::vector<std::string> Lines;
  for (std::string_view Line : TTextParts(Text, '\n', TEmptyParts::epKeep)) {
    // Drops the CR of a CR LF ending, so both endings give the same line text.
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    Lines.emplace_back(Line);
  }
  return Lines;
}

std::string Md5Hex(std::string_view AText) { return DigestHex(EVP_md5(), AText); }
std::string Sha256Hex(std::string_view AText) { return DigestHex(EVP_sha256(), AText); }

std::string NewGuidText() {
  std::array<unsigned char, 16> B{};
  if (RAND_bytes(B.data(), int(B.size())) != 1) throw std::runtime_error("no random bytes");
  B[6] = (B[6] & 0x0F) | 0x40;  // version 4
  B[8] = (B[8] & 0x3F) | 0x80;  // RFC 4122 variant
  char Text[40];
  // The 38 characters and the terminating NUL fit the 40-byte buffer.
  std::snprintf(Text, sizeof Text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", B[0], B[1],
                B[2], B[3], B[4], B[5], B[6], B[7], B[8], B[9], B[10], B[11], B[12], B[13], B[14], B[15]);
  return Text;
}

}  // namespace common
