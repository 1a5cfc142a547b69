/*
 * Computes ISO/IEC 9797-1 MAC algorithm 3 on its own with OpenSSL's DES. The 32-digit hex key
 * gives two 8-byte DES keys. Data is zero-padded to a multiple of 8, with nothing added when
 * already aligned or empty. It is CBC-chained under the first key from a zero vector, and the last
 * block is decrypted with the second key and encrypted again with the first. The result is 16
 * uppercase hex digits.
 */
#pragma once
// A separate, plain rendering of ISO/IEC 9797-1 MAC algorithm 3 over OpenSSL's DES block
// functions, to check the library's result against.

#include <openssl/des.h>

#include <cstdio>
#include <string>
#include <string_view>

inline std::string ReferenceMac(std::string_view AKeyHex, std::string_view AData) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  DES_cblock Left{};
  DES_cblock Right{};
  for (int I = 0; I < 8; ++I) {
    Left[I] = static_cast<unsigned char>(std::stoul(std::string(AKeyHex.substr(I * 2, 2)), nullptr, 16));
    Right[I] = static_cast<unsigned char>(std::stoul(std::string(AKeyHex.substr(16 + I * 2, 2)), nullptr, 16));
  }
  DES_key_schedule First;
  DES_key_schedule Second;
  // The unchecked setter skips the parity and weak-key checks, so any key bytes are used as given.
  DES_set_key_unchecked(&Left, &First);
  DES_set_key_unchecked(&Right, &Second);
  std::string Padded(AData);
  if (Padded.size() % 8 != 0) Padded.append(8 - Padded.size() % 8, '\0');
  DES_cblock Chain{};
  for (std::size_t Offset = 0; Offset < Padded.size(); Offset += 8) {
    DES_cblock Block;
    for (int I = 0; I < 8; ++I) Block[I] = Chain[I] ^ static_cast<unsigned char>(Padded[Offset + I]);
    DES_ecb_encrypt(&Block, &Chain, &First, DES_ENCRYPT);
  }
  DES_cblock Middle;
  DES_ecb_encrypt(&Chain, &Middle, &Second, DES_DECRYPT);
  DES_ecb_encrypt(&Middle, &Chain, &First, DES_ENCRYPT);
#pragma GCC diagnostic pop
  std::string Hex;
  char Digits[3];
  for (unsigned char Byte : Chain) {
    std::snprintf(Digits, sizeof(Digits), "%02X", Byte);
    Hex += Digits;
  }
  return Hex;
}
