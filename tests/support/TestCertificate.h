#pragma once
// Self-signed certificates for tests of HTTPS on loopback.

#include <filesystem>
#include <string>

namespace testsupport {

struct TTestCertificate {
  std::filesystem::path CertificateFile;  // PEM
  std::filesystem::path KeyFile;          // PEM, unencrypted
};

// A new key (EC P-256) and a self-signed certificate for "localhost" and 127.0.0.1, valid from an
// hour ago for 30 days, written to ADir/<AName>.crt and ADir/<AName>.key. Every call makes a
// different key, so a client that trusts one certificate refuses the others. Raises
// std::runtime_error when OpenSSL fails.
TTestCertificate MakeSelfSignedCertificate(const std::filesystem::path& ADir, const std::string& AName);

}  // namespace testsupport
