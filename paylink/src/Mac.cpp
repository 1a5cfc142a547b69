/*
 * Computes the 16-hex-digit MAC of a byte sequence with single DES from OpenSSL, and parses and
 * wipes the 16-byte key it uses. ComputeMac builds a fresh TDes for each call, chains 8-byte
 * blocks through it with the key's first half, then runs the final decrypt and encrypt on the
 * chained block.
 */
#include "paylink/src/Mac.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>

#include "paylink/src/Buffer.h"
#include "paylink/src/Exceptions.h"

namespace paylink {
namespace {

using TBlock = std::array<std::uint8_t, 8>;

// Deleter that calls the OpenSSL free function given as the template argument, so each handle in
// TDes is released by its matching call.
template <auto AFree>
struct TFreeWith {
  template <class T>
  void operator()(T* APointer) const {
    AFree(APointer);
  }
};

[[noreturn]] void Fail() { throw x_exception("DES failed", "ComputeMac"); }

// Single DES lives in OpenSSL 3's legacy provider. It is loaded into a context of our own so the
// host program's OpenSSL configuration stays untouched.
class TDes {
 public:
  // Each step runs only if the one before succeeded, so a missing legacy provider leaves FCipher
  // null and Fail throws; the members already built free whatever was obtained.
  TDes()
      : FContext(OSSL_LIB_CTX_new()),
        FProvider(FContext ? OSSL_PROVIDER_load(FContext.get(), "legacy") : nullptr),
        FCipher(FProvider ? EVP_CIPHER_fetch(FContext.get(), "DES-ECB", nullptr) : nullptr),
        FCipherContext(EVP_CIPHER_CTX_new()) {
    if (!FCipher || !FCipherContext) Fail();
  }

  void Encrypt(std::span<const std::uint8_t, 8> AKey, TBlock& ABlock) { Apply(AKey, ABlock, 1); }
  void Decrypt(std::span<const std::uint8_t, 8> AKey, TBlock& ABlock) { Apply(AKey, ABlock, 0); }

 private:
  void Apply(std::span<const std::uint8_t, 8> AKey, TBlock& ABlock, int AEncrypt) {
    int Length = 0;
    // The context is set up again with the key on every call, and padding is off so one 8-byte
    // block yields exactly 8 bytes; any other length counts as failure.
    if (EVP_CipherInit_ex2(FCipherContext.get(), FCipher.get(), AKey.data(), nullptr, AEncrypt, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(FCipherContext.get(), 0) != 1 ||
        EVP_CipherUpdate(FCipherContext.get(), ABlock.data(), &Length, ABlock.data(), static_cast<int>(ABlock.size())) != 1 ||
        Length != static_cast<int>(ABlock.size()))
      Fail();
  }

  std::unique_ptr<OSSL_LIB_CTX, TFreeWith<OSSL_LIB_CTX_free>> FContext;
  std::unique_ptr<OSSL_PROVIDER, TFreeWith<OSSL_PROVIDER_unload>> FProvider;
  std::unique_ptr<EVP_CIPHER, TFreeWith<EVP_CIPHER_free>> FCipher;
  std::unique_ptr<EVP_CIPHER_CTX, TFreeWith<EVP_CIPHER_CTX_free>> FCipherContext;
};

}  // namespace

std::optional<TMacKey> TMacKey::FromHex(std::string_view AText) {
  if (AText.size() != 32) return std::nullopt;
  TMacKey Key;
  for (std::size_t I = 0; I < Key.FBytes.size(); ++I) {
    const auto Byte = ParseNumber(AsBytes(AText.substr(I * 2, 2)), 16);
    if (!Byte) return std::nullopt;
    Key.FBytes[I] = static_cast<std::uint8_t>(*Byte);
  }
  return Key;
}

TMacKey::~TMacKey() { OPENSSL_cleanse(FBytes.data(), FBytes.size()); }

std::string ComputeMac(const TMacKey& AKey, std::span<const std::uint8_t> AData) {
  TDes Des;
  TBlock Chain{};
  // A short last block XORs only its own bytes, which equals zero padding: 20 bytes give blocks of
  // 8, 8 and 4. Empty data skips the loop and leaves the zero block.
  for (std::size_t Offset = 0; Offset < AData.size(); Offset += Chain.size()) {
    const auto Block = AData.subspan(Offset, std::min(Chain.size(), AData.size() - Offset));
    for (std::size_t I = 0; I < Block.size(); ++I) Chain[I] ^= Block[I];
    Des.Encrypt(AKey.First(), Chain);
  }
  Des.Decrypt(AKey.Second(), Chain);
  Des.Encrypt(AKey.First(), Chain);
  x_buffer Text;
  x_buf_putter Putter(Text);
  for (std::uint8_t Byte : Chain) Putter.PutHex(Byte, 2);
  OPENSSL_cleanse(Chain.data(), Chain.size());
  return std::string(AsText(Text));
}

}  // namespace paylink
