#include "net/certificate_subject.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "support/origin.hpp"

namespace pallion::net {
namespace {

// A DER element of a tag and content short enough for the one-byte length.
std::string tlv(unsigned char tag, const std::string& content) {
  return std::string(1, static_cast<char>(tag)) + static_cast<char>(content.size()) + content;
}

const std::string SERIAL = tlv(0x02, "\x01");
const std::string EMPTY_SEQUENCE = tlv(0x30, "");
const std::string SUBJECT = tlv(0x30, tlv(0x31, tlv(0x30, "")));
const std::string VERSION = tlv(0xA0, tlv(0x02, "\x02"));

std::string certificate(const std::string& tbs_fields) {
  return tlv(0x30, tlv(0x30, tbs_fields) + EMPTY_SEQUENCE);
}

TEST(CertificateSubject, FoundAfterTheFieldsBeforeIt_OrNotAtAll) {
  const std::string fields = SERIAL + EMPTY_SEQUENCE + EMPTY_SEQUENCE + EMPTY_SEQUENCE + SUBJECT;
  const struct {
    const char* what;
    std::string der;
    std::optional<std::string> subject;
  } cases[] = {
      {"with a version", certificate(VERSION + fields), SUBJECT},
      {"without a version", certificate(fields), SUBJECT},
      {"nothing", "", std::nullopt},
      {"not a sequence", tlv(0x31, tlv(0x30, fields)), std::nullopt},
      {"no subject", certificate(SERIAL + EMPTY_SEQUENCE + EMPTY_SEQUENCE + EMPTY_SEQUENCE),
       std::nullopt},
      {"no serial number", certificate(EMPTY_SEQUENCE + EMPTY_SEQUENCE + EMPTY_SEQUENCE + SUBJECT),
       std::nullopt},
      {"a subject that is not a sequence",
       certificate(SERIAL + EMPTY_SEQUENCE + EMPTY_SEQUENCE + EMPTY_SEQUENCE + tlv(0x31, "")),
       std::nullopt},
      {"a subject longer than its certificate",
       certificate(SERIAL + EMPTY_SEQUENCE + EMPTY_SEQUENCE + EMPTY_SEQUENCE + "\x30\x05\x31"),
       std::nullopt},
      {"an indefinite length", "\x30\x80" + tlv(0x30, fields) + std::string("\0\0", 2),
       std::nullopt},
      {"a long length that fits the short form", "\x30\x81\x10" + std::string(16, '\0'),
       std::nullopt},
      {"a long length with a leading zero",
       std::string("\x30\x82\x00\x80", 4) + std::string(128, '\0'), std::nullopt},
      {"a length beyond the bytes", "\x30\x84\x7f\xff\xff\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string_view> found = certificate_subject(c.der);
    EXPECT_EQ(found.has_value(), c.subject.has_value());
    if (found && c.subject) {
      EXPECT_EQ(std::string(*found), *c.subject);
    }
  }
}

TEST(CertificateSubject, OfARealCertificate_IsTheNameOpenSSLReads) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_file(testbench::Certificates::shared().good.cert_pem.string().c_str(), "r"),
      BIO_free);
  ASSERT_TRUE(bio);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  ASSERT_TRUE(cert);
  unsigned char* der = nullptr;
  int length = i2d_X509(cert.get(), &der);
  unsigned char* name = nullptr;
  int name_length = i2d_X509_NAME(X509_get_subject_name(cert.get()), &name);
  ASSERT_GT(length, 0);
  ASSERT_GT(name_length, 0);
  std::optional<std::string_view> subject =
      certificate_subject(std::string_view(reinterpret_cast<char*>(der), length));
  ASSERT_TRUE(subject);
  EXPECT_EQ(*subject, std::string_view(reinterpret_cast<char*>(name), name_length));
  OPENSSL_free(der);
  OPENSSL_free(name);
}

}  // namespace
}  // namespace pallion::net
