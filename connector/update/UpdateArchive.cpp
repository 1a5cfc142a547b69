/*
 * Turns downloaded bytes into a verified set of program files. Open checks in a fixed order: a
 * usable Ed25519 key from the setting, then a ZIP whose every entry reads in full, then
 * manifest.json and manifest.sig being present. It then checks the signature over the manifest's
 * exact bytes, and only after that the manifest's JSON and each listed file's SHA-256. The first
 * failing step returns its refusal, and only listed entries move into FFiles, which File searches
 * ignoring case.
 */
#include "connector/update/UpdateArchive.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Numbers.h"
#include "common/ParamList.h"

namespace rivonex::update {

using namespace common;

namespace {

constexpr size_t kEd25519KeyBytes = 32;

struct TZipCloser {
  void operator()(zip_t* AZip) const { zip_discard(AZip); }
};
struct TKeyFree {
  void operator()(EVP_PKEY* AKey) const { EVP_PKEY_free(AKey); }
};
struct TDigestFree {
  void operator()(EVP_MD_CTX* AContext) const { EVP_MD_CTX_free(AContext); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

// The key of the setting: the Base64 of a raw 32-byte key, else the path of a PEM file.
TKey LoadPublicKey(const std::string& ASetting) {
  try {
    const std::string Raw = Base64Decode(ASetting);
    // A Base64 value of any other length is tried as a path; a 32-byte value that OpenSSL rejects
    // as a key gives a null key, which Open refuses.
    if (Raw.size() == kEd25519KeyBytes)
      return TKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(Raw.data()), Raw.size()));
  } catch (const std::exception&) {
    // no Base64: a path
  }
  FILE* File = std::fopen(ASetting.c_str(), "r");
  if (!File) return nullptr;
  TKey Key(PEM_read_PUBKEY(File, nullptr, nullptr, nullptr));
  std::fclose(File);
  // A PEM key of any type other than Ed25519 is refused.
  return Key && EVP_PKEY_id(Key.get()) == EVP_PKEY_ED25519 ? std::move(Key) : nullptr;
}

bool SignatureValid(EVP_PKEY* AKey, const std::string& AMessage, const std::string& ASignature) {
  std::unique_ptr<EVP_MD_CTX, TDigestFree> Context(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, so the digest argument is null and the message goes to the
  // one-shot EVP_DigestVerify, the only form OpenSSL supports for it.
  return Context && EVP_DigestVerifyInit(Context.get(), nullptr, nullptr, nullptr, AKey) == 1 &&
         EVP_DigestVerify(Context.get(), reinterpret_cast<const unsigned char*>(ASignature.data()), ASignature.size(),
                          reinterpret_cast<const unsigned char*>(AMessage.data()), AMessage.size()) == 1;
}

// The entries of the archive by name; nothing when it is no readable ZIP.
std::optional<std::map<std::string, std::string>> ReadEntries(const std::string& ABytes) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_buffer_create(ABytes.data(), ABytes.size(), 0, &Error);
  if (!Source) return std::nullopt;
  TZip Zip(zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error));
  zip_error_fini(&Error);
  // Once zip_open_from_source succeeds the archive owns Source; only on failure must it be freed
  // here.
  if (!Zip) {
    zip_source_free(Source);
    return std::nullopt;
  }
  std::map<std::string, std::string> Entries;
  const zip_int64_t Count = zip_get_num_entries(Zip.get(), 0);
  for (zip_int64_t I = 0; I < Count; ++I) {
    zip_stat_t Stat;
    // The size is needed to allocate the buffer, so an entry without one rejects the whole
    // archive, as does any entry that reads short.
    if (zip_stat_index(Zip.get(), I, 0, &Stat) != 0 || !(Stat.valid & ZIP_STAT_SIZE)) return std::nullopt;
    zip_file_t* File = zip_fopen_index(Zip.get(), I, 0);
    if (!File) return std::nullopt;
    std::string Content(Stat.size, '\0');
    const zip_int64_t Read = zip_fread(File, Content.data(), Stat.size);
    zip_fclose(File);
    if (Read < 0 || static_cast<zip_uint64_t>(Read) != Stat.size) return std::nullopt;
    // emplace keeps the first of two entries with the same name.
    Entries.emplace(Stat.name, std::move(Content));
  }
  return Entries;
}

}  // namespace

TRefusable<TUpdateArchive> TUpdateArchive::Open(const std::string& ABytes, const std::string& APublicKey) {
  // The key is checked before the archive is read, so with no key even a correctly signed archive
  // is refused.
  if (APublicKey.empty()) return TRefusal{"ключ перевірки оновлень (UPDATE_PUBLIC_KEY) не задано", tmWarning};
  const TKey Key = LoadPublicKey(APublicKey);
  if (!Key) return TRefusal{"ключ перевірки оновлень (UPDATE_PUBLIC_KEY) непридатний", tmWarning};
  std::optional<std::map<std::string, std::string>> Entries = ReadEntries(ABytes);
  if (!Entries) return TRefusal{"архів оновлення пошкоджений", tmWarning};
  const auto Manifest = Entries->find("manifest.json"), Signature = Entries->find("manifest.sig");
  if (Manifest == Entries->end() || Signature == Entries->end())
    return TRefusal{"архів оновлення не підписаний", tmWarning};
  std::string SignatureBytes;
  try {
    SignatureBytes = Base64Decode(std::string(Trim(Signature->second)));
  } catch (const std::exception&) {
    return TRefusal{"підпис архіву оновлення невірний", tmWarning};
  }
  // The signature covers the manifest's raw bytes, so it is checked before the JSON is parsed, and
  // any change to the manifest fails here.
  if (!SignatureValid(Key.get(), Manifest->second, SignatureBytes))
    return TRefusal{"підпис архіву оновлення невірний", tmWarning};
  const std::optional<TJsonValue> Listed = ParseJson(Manifest->second);
  const TJsonValue* Files = Listed && Listed->IsObject() ? Listed->Find("files") : nullptr;
  if (!Files || !Files->IsArray()) return TRefusal{"опис архіву оновлення невірний", tmWarning};
  TUpdateArchive Archive;
  for (const TJsonValue& Item : Files->Items()) {
    const TJsonValue* Name = Item.IsObject() ? Item.Find("name") : nullptr;
    const TJsonValue* Digest = Item.IsObject() ? Item.Find("sha256") : nullptr;
    if (!Name || !Digest || !Name->IsString() || !Digest->IsString())
      return TRefusal{"опис архіву оновлення невірний", tmWarning};
    const auto Entry = Entries->find(Name->Text());
    if (Entry == Entries->end()) return TRefusal{"в архіві оновлення немає файлу " + Name->Text(), tmWarning};
    // Hex digests are compared ignoring case, so upper-case hex in the manifest also matches.
    if (!SameTextAscii(Sha256Hex(Entry->second), Digest->Text()))
      return TRefusal{"файл " + Name->Text() + " не відповідає підпису", tmWarning};
    // Entries is local to this call, so its contents can be moved out; entries the manifest does
    // not list never reach FFiles.
    Archive.FFiles.emplace(Name->Text(), std::move(Entry->second));
  }
  return Archive;
}

std::optional<std::string> TUpdateArchive::File(std::string_view AName) const {
  // FFiles is ordered by exact bytes, so of two names differing only in case the one that sorts
  // first is returned.
  for (const auto& [Name, Content] : FFiles)
    if (SameTextAscii(Name, AName)) return Content;
  return std::nullopt;
}

}  // namespace rivonex::update
