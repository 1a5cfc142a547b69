#pragma once
// A signed update archive: a ZIP holding the program files, manifest.json
// ({"files":[{"name":"rivonex","sha256":"<hex>"}, ...]}) and manifest.sig (the Base64 of an
// Ed25519 signature of the manifest's bytes). Nothing from it is used unless the signature is the
// update key's and every listed file is present with its digest; entries the manifest does not
// list are never handed out.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/Refusal.h"

namespace rivonex::update {

class TUpdateArchive {
public:
  // Checks ABytes against the public key APublicKey (the setting UPDATE_PUBLIC_KEY: the Base64 of a
  // raw 32-byte Ed25519 key, or the path of a PEM file). Refuses with the reason when the key is
  // unset or unusable, the archive unreadable, the manifest or its signature missing or wrong, or a
  // listed file missing or not matching its digest.
  static common::TRefusable<TUpdateArchive> Open(const std::string& ABytes, const std::string& APublicKey);

  // The bytes of the listed file whose name equals AName ignoring case; nothing when none is.
  std::optional<std::string> File(std::string_view AName) const;

private:
  // Listed name -> content.
  std::map<std::string, std::string> FFiles;
};

}  // namespace rivonex::update
