// The system's store outside Windows is OpenSSL's default verify locations:
// the file SSL_CERT_FILE names and the hashed folder SSL_CERT_DIR names.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "net/net_error.hpp"
#include "net/tls_context.hpp"
#include "net/verified_https_connection.hpp"
#include "support/environment.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"

namespace pallion::net {
namespace {

namespace fs = std::filesystem;
using testbench::Certificates;

// The name OpenSSL looks a CA up by in a hashed folder.
std::string hashed_name(const fs::path& ca_pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(ca_pem.string().c_str(), "r"),
                                                BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> ca(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  char name[32];
  // The subject name's hash as eight zero-padded hex digits, then a suffix that numbers
  // certificates sharing that hash: 0x1a2b would give "00001a2b.0". The folder here gets a single
  // certificate, so the suffix stays 0.
  std::snprintf(name, sizeof name, "%08lx.0",
                X509_NAME_hash_ex(X509_get_subject_name(ca.get()), nullptr, nullptr, nullptr));
  return name;
}

// Sets a variable for the test's life and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    // Copied into a string before the variable is overwritten, as the pointer getenv returns may
    // not outlive the change. A variable that was not set leaves old_ empty, which differs from
    // one set to an empty text.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    testbench::set_environment(name_, value);
  }
  ~ScopedVariable() {
    // A variable that did not exist is removed again rather than left empty, so later tests see
    // the environment as it was.
    if (old_)
      testbench::set_environment(name_, *old_);
    else
      testbench::unset_environment(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Each case leaves just one of the two places able to vouch for the server: first the file beside
// an empty folder, then the folder beside a file that does not exist.
TEST(SystemTrust, TheDefaultFileAndFolder_VerifyWithoutTheRetry) {
  TempFolder folder;
  std::ofstream(folder.path() / "f", std::ios::binary) << "body";
  const fs::path ca = Certificates::shared().ca_pem;
  const fs::path empty = folder.path() / "empty", hashed = folder.path() / "hashed";
  fs::create_directories(empty);
  fs::create_directories(hashed);
  // The folder is searched by file name alone, so under its own name the CA would not be found.
  fs::copy_file(ca, hashed / hashed_name(ca));
  const struct {
    const char* what;
    fs::path file, dir;
  } cases[] = {
      {"the file", ca, empty},
      {"the hashed folder", folder.path() / "missing.pem", hashed},
  };
  testbench::Origin origin({.root = folder.path()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both must be set before client_context() runs, since OpenSSL reads them when the default
    // locations are loaded. They are restored at the end of each pass.
    ScopedVariable file("SSL_CERT_FILE", c.file.string()), dir("SSL_CERT_DIR", c.dir.string());
    // The cases share one origin, so its count runs on: the second case starts from 1 and must end
    // at 2.
    const int before = origin.connections_accepted();
    TlsContextPtr system = client_context();
    // The bundle path names a file that is never created, so a 200 can only come from the system
    // context.
    VerifiedHTTPSConnection connection("127.0.0.1", origin.port(), std::chrono::seconds(10), system,
                                       folder.path() / "no-bundle.pem");
    connection.request("GET", "/f", {});
    EXPECT_EQ(connection.status(), 200);
    EXPECT_EQ(origin.connections_accepted(), before + 1);
    EXPECT_EQ(connection.context(), system);
  }
}

TEST(SystemTrust, NeitherFileNorFolder_RefusesTheServer) {
  TempFolder folder;
  // The folder exists but holds no file with a hashed name, so looking there finds no CA.
  ScopedVariable file("SSL_CERT_FILE", (folder.path() / "missing.pem").string()),
      dir("SSL_CERT_DIR", folder.path().string());
  testbench::Origin origin({.root = folder.path()});
  // The bundle is a readable one, so the retry gets as far as a handshake and ends in a
  // certificate error.
  VerifiedHTTPSConnection connection("127.0.0.1", origin.port(), std::chrono::seconds(10),
                                     client_context(), Certificates::shared().other_ca_pem);
  EXPECT_THROW(connection.request("GET", "/f", {}), CertificateError);
  // The retry with a bundle that does not trust the server either was the
  // second handshake.
  EXPECT_EQ(origin.connections_accepted(), 2);
}

}  // namespace
}  // namespace pallion::net
