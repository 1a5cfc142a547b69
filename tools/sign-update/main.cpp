// sign-update: makes the signed archive that Rivonex's update installs, and the key pair for it.
//   sign-update --new-key PRIVATE.pem                a new Ed25519 private key (PEM, mode 0600)
//   sign-update --public-key PRIVATE.pem             the Base64 of its raw public key: the value of
//                                                    UPDATE_PUBLIC_KEY in the connector's config.ini
//   sign-update --key PRIVATE.pem --out UPDATE.zip FILE...
//                                                    the archive: each FILE under its own name,
//                                                    manifest.json with their SHA-256 digests and
//                                                    manifest.sig, the Base64 signature of the manifest
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Encoding.h"
#include "common/Json.h"

using namespace common;
namespace fs = std::filesystem;

namespace {

// Printed to stderr with exit status 2 whenever the arguments match none of the three forms.
constexpr const char* kUsage =
    "usage: sign-update --new-key PRIVATE.pem\n"
    "       sign-update --public-key PRIVATE.pem\n"
    "       sign-update --key PRIVATE.pem --out UPDATE.zip FILE...\n";

// Lets TKey free the EVP_PKEY on every path, including when a later step throws.
struct TKeyFree {
  void operator()(EVP_PKEY* AKey) const { EVP_PKEY_free(AKey); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

// Reads the whole file in binary mode, so the digest and archive entry use the exact bytes on
// disk.
std::string ReadFile(const fs::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + APath.string());
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Rejects any key that is not Ed25519, so every signature this tool makes is Ed25519.
TKey ReadPrivateKey(const fs::path& APath) {
  FILE* File = std::fopen(APath.c_str(), "r");
  if (!File) throw std::runtime_error("cannot read " + APath.string());
  TKey Key(PEM_read_PrivateKey(File, nullptr, nullptr, nullptr));
  std::fclose(File);
  if (!Key || EVP_PKEY_id(Key.get()) != EVP_PKEY_ED25519) throw std::runtime_error(APath.string() + " holds no Ed25519 key");
  return Key;
}

void NewKey(const fs::path& APath) {
  TKey Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  // O_EXCL refuses to overwrite an existing key file. Mode 0600 is set at creation, so the key is
  // owner-only from its first byte.
  const int Fd = open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  FILE* File = Fd < 0 ? nullptr : fdopen(Fd, "w");
  if (!Key || !File) throw std::runtime_error("cannot create " + APath.string());
  // With no cipher given, the private key is written as unencrypted PEM.
  const bool Written = PEM_write_PrivateKey(File, Key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(File);
  if (!Written) throw std::runtime_error("cannot write " + APath.string());
}

std::string PublicKeyBase64(EVP_PKEY* AKey) {
  // An Ed25519 raw public key is 32 bytes; Size is updated to the length actually written.
  unsigned char Raw[32];
  size_t Size = sizeof Raw;
  if (EVP_PKEY_get_raw_public_key(AKey, Raw, &Size) != 1) throw std::runtime_error("no public key");
  return Base64Text(std::string_view(reinterpret_cast<const char*>(Raw), Size));
}

// Ed25519 signs the whole message in one call with no separate digest. EVP_DigestSign is therefore
// called first with a null buffer to learn the size, then again to sign. The final resize trims to
// the length returned.
std::string Sign(EVP_PKEY* AKey, const std::string& AMessage) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t Size = 0;
  const auto* Message = reinterpret_cast<const unsigned char*>(AMessage.data());
  if (!Context || EVP_DigestSignInit(Context.get(), nullptr, nullptr, nullptr, AKey) != 1 ||
      EVP_DigestSign(Context.get(), nullptr, &Size, Message, AMessage.size()) != 1)
    throw std::runtime_error("cannot sign");
  std::string Signature(Size, '\0');
  if (EVP_DigestSign(Context.get(), reinterpret_cast<unsigned char*>(Signature.data()), &Size, Message, AMessage.size()) != 1)
    throw std::runtime_error("cannot sign");
  Signature.resize(Size);
  return Signature;
}

// zip_source_buffer with freep 0 neither copies nor frees AContent, and libzip reads it only at
// zip_close. Every string passed here must stay alive until the archive is closed. If adding
// fails, the source was not taken over, so it is freed here.
void AddEntry(zip_t* AZip, const std::string& AName, std::string& AContent) {
  zip_source_t* Source = zip_source_buffer(AZip, AContent.data(), AContent.size(), 0);
  if (!Source || zip_file_add(AZip, AName.c_str(), Source, ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(Source);
    throw std::runtime_error("cannot add " + AName + ": " + zip_strerror(AZip));
  }
}

void MakeArchive(const fs::path& AKeyPath, const fs::path& AOut, const std::vector<fs::path>& AFiles) {
  const TKey Key = ReadPrivateKey(AKeyPath);
  std::vector<std::pair<std::string, std::string>> Entries;
  TJsonValue Files = TJsonValue::Array();
  for (const fs::path& File : AFiles) {
    // Entries use only the file name, so any directories in the argument are dropped inside the
    // archive.
    Entries.emplace_back(File.filename().string(), ReadFile(File));
    Files.Push(TJsonValue::Object()
                   .Add("name", TJsonValue::String(Entries.back().first))
                   .Add("sha256", TJsonValue::String(Sha256Hex(Entries.back().second))));
  }
  // The signature covers exactly these serialized bytes, and the same bytes are stored as
  // manifest.json.
  std::string Manifest = WriteJson(TJsonValue::Object().Add("files", std::move(Files)));
  std::string Signature = Base64Text(Sign(Key.get(), Manifest));
  int Error = 0;
  // ZIP_TRUNCATE replaces any existing archive at AOut instead of adding to it.
  zip_t* Zip = zip_open(AOut.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
  if (!Zip) throw std::runtime_error("cannot create " + AOut.string());
  for (auto& [Name, Content] : Entries) AddEntry(Zip, Name, Content);
  AddEntry(Zip, "manifest.json", Manifest);
  AddEntry(Zip, "manifest.sig", Signature);
  // zip_close does the actual writing. On failure the archive stays open, so its error text is
  // read before zip_discard releases it.
  if (zip_close(Zip) != 0) {
    const std::string Reason = zip_strerror(Zip);
    zip_discard(Zip);
    throw std::runtime_error("cannot write " + AOut.string() + ": " + Reason);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  try {
    // The forms are matched by exact argument count and position. --key needs at least one FILE,
    // so it takes five or more arguments. Errors inside exit with 1, and unmatched arguments fall
    // through to the usage text with 2.
    if (Args.size() == 2 && Args[0] == "--new-key") {
      NewKey(Args[1]);
      return 0;
    }
    if (Args.size() == 2 && Args[0] == "--public-key") {
      std::cout << PublicKeyBase64(ReadPrivateKey(Args[1]).get()) << "\n";
      return 0;
    }
    if (Args.size() >= 5 && Args[0] == "--key" && Args[2] == "--out") {
      MakeArchive(Args[1], Args[3], std::vector<fs::path>(Args.begin() + 4, Args.end()));
      return 0;
    }
  } catch (const std::exception& E) {
    std::cerr << "sign-update: " << E.what() << "\n";
    return 1;
  }
  std::cerr << kUsage;
  return 2;
}
