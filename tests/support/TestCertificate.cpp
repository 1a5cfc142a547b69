/*
 * Builds a fresh EC key and a self-signed X.509 v3 certificate with OpenSSL, then writes both as
 * PEM files. Each OpenSSL result passes through Check, which throws std::runtime_error naming the
 * failed step. The key, the certificate and the file handles sit in unique_ptrs with the deleters
 * below, so a throw at any step frees what was made so far. Extensions are added through
 * AddExtension before signing, because the signature covers them.
 */
#include "tests/support/TestCertificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

// These deleters let std::unique_ptr release OpenSSL objects with their own free functions, which
// matters because Check can throw halfway through.
struct TKeyDeleter {
  void operator()(EVP_PKEY* A) const { EVP_PKEY_free(A); }
};
struct TCertificateDeleter {
  void operator()(X509* A) const { X509_free(A); }
};
struct TBioDeleter {
  void operator()(BIO* A) const { BIO_free(A); }
};

// A failed step becomes an exception whose text names the step, for example "test certificate:
// X509_sign failed".
void Check(bool AOk, const char* AStep) {
  if (!AOk) throw std::runtime_error(std::string("test certificate: ") + AStep + " failed");
}

void AddExtension(X509* ACertificate, int ANid, const char* AValue) {
  X509V3_CTX Context;
  X509V3_set_ctx_nodb(&Context);
  // The certificate is both issuer and subject, so "hash" for the subject key identifier takes
  // this certificate's own public key. That is why the public key must be set before AddExtension
  // is called.
  X509V3_set_ctx(&Context, ACertificate, ACertificate, nullptr, nullptr, 0);
  X509_EXTENSION* Extension = X509V3_EXT_conf_nid(nullptr, &Context, ANid, AValue);
  // On failure, the step named in the error is the extension's value string, such as
  // "critical,CA:TRUE".
  Check(Extension != nullptr, AValue);
  const bool Added = X509_add_ext(ACertificate, Extension, -1) == 1;
  // X509_add_ext stores a copy, so the local extension is freed whether adding worked or not.
  X509_EXTENSION_free(Extension);
  Check(Added, "X509_add_ext");
}

// The caller gets the BIO as an owning pointer, so the file is closed when the temporary
// unique_ptr dies at the end of the expression that writes to it.
std::unique_ptr<BIO, TBioDeleter> WriteFile(const std::filesystem::path& APath) {
  std::unique_ptr<BIO, TBioDeleter> File(BIO_new_file(APath.c_str(), "w"));
  Check(File != nullptr, "BIO_new_file");
  return File;
}

}  // namespace

TTestCertificate MakeSelfSignedCertificate(const std::filesystem::path& ADir, const std::string& AName) {
  const std::unique_ptr<EVP_PKEY, TKeyDeleter> Key(EVP_EC_gen("P-256"));
  Check(Key != nullptr, "EVP_EC_gen");
  const std::unique_ptr<X509, TCertificateDeleter> Certificate(X509_new());
  Check(Certificate != nullptr, "X509_new");
  X509* C = Certificate.get();
  unsigned char Serial[8];
  Check(RAND_bytes(Serial, sizeof Serial) == 1, "RAND_bytes");
  // DER integers are signed, so clearing the top bit keeps the big-endian 8-byte value below 2^63.
  Serial[0] &= 0x7F;  // a positive serial number
  BIGNUM* SerialNumber = BN_bin2bn(Serial, sizeof Serial, nullptr);
  const bool SerialSet = SerialNumber && BN_to_ASN1_INTEGER(SerialNumber, X509_get_serialNumber(C));
  BN_free(SerialNumber);
  Check(SerialSet, "serial number");
  // The value 2 means X.509 v3, which is needed to carry extensions.
  Check(X509_set_version(C, 2) == 1, "X509_set_version");
  // notBefore is one hour (3600 s) in the past, and notAfter is 30 days (2,592,000 s) ahead.
  Check(X509_gmtime_adj(X509_getm_notBefore(C), -3600) != nullptr, "notBefore");
  Check(X509_gmtime_adj(X509_getm_notAfter(C), 30L * 24 * 3600) != nullptr, "notAfter");
  Check(X509_set_pubkey(C, Key.get()) == 1, "X509_set_pubkey");
  X509_NAME* Name = X509_get_subject_name(C);
  Check(X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                                   0) == 1,
        "subject");
  // Setting the issuer equal to the subject is what makes the certificate self-signed.
  Check(X509_set_issuer_name(C, Name) == 1, "issuer");
  AddExtension(C, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(C, NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(C, NID_subject_key_identifier, "hash");
  // Both the host name and the loopback address are listed, so a client connecting by either one
  // finds a match.
  AddExtension(C, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  // Signing comes last, because any change made after it would not be covered by the signature.
  Check(X509_sign(C, Key.get(), EVP_sha256()) > 0, "X509_sign");

  TTestCertificate Files{ADir / (AName + ".crt"), ADir / (AName + ".key")};
  // The files are written only after signing has succeeded. If writing the key fails, the .crt
  // file is already left in ADir.
  Check(PEM_write_bio_X509(WriteFile(Files.CertificateFile).get(), C) == 1, "PEM_write_bio_X509");
  Check(PEM_write_bio_PrivateKey(WriteFile(Files.KeyFile).get(), Key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM_write_bio_PrivateKey");
  return Files;
}

}  // namespace testsupport
