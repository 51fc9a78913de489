/*
 * Creates a release key, signs a document with it and checks a signed document. Key creation
 * stores the private half in a file and prints the public half in the hex form that verification
 * takes. Signing and verification both work on whole files in memory, through the shared envelope
 * format. A signature that does not match is reported here with exit code 1, while other failures
 * leave as exceptions.
 */
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "engine/ed25519_verify.hpp"
#include "platform/private_file.hpp"
#include "publish/commands.hpp"
#include "publish/envelope.hpp"
#include "publish/publish_error.hpp"
#include "publish/signed_document.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"

namespace pallion::publish {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PublishError("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw PublishError("cannot read " + path);
  return bytes.str();
}

// The launcher's own verifier, for builds whose crypto library has none: a
// publisher checks that both accept a release before it goes out.
bool builtin_verifies(const std::string& raw, const std::string& signature,
                      const std::string& payload) {
  std::unique_ptr<PublicKey> key;
  // Two outcomes are kept apart: bytes that are no valid key throw, while a signature that does
  // not match is an ordinary false.
  try {
    key = std::make_unique<PublicKey>(raw);
  } catch (const std::invalid_argument&) {
    throw PublishError("the public key is not a point of the curve");
  }
  try {
    key->verify(signature, payload);
    return true;
  } catch (const InvalidSignature&) {
    return false;
  }
}

}  // namespace

int keygen_command(const CommandLine& options, std::ostream& out) {
  std::string path = options.required("out");
  // symlink_status does not follow links, so even a link whose target is gone counts as existing
  // and is refused.
  if (std::filesystem::exists(std::filesystem::symlink_status(path)))
    throw PublishError(path + " already exists; a release key is never written over a file");
  SigningKey key = SigningKey::generate();
  platform::create_private_file(path, key.private_pem());
  // Printed only after the private key is stored: if creating the file throws, no public key is
  // shown for a private key that was lost.
  out << to_hex(key.raw_public()) << "\n";
  return 0;
}

int sign_command(const CommandLine& options, std::ostream&) {
  SigningKey key = SigningKey::load(options.required("key"));
  // The input is read whole before anything is written, so "in" and "out" may name the same file.
  std::string payload = read_file(options.required("in"));
  const std::filesystem::path out = options.required("out");
  const std::string envelope = seal(payload, key);
  // Often over the publisher's only copy of a document: whole or not at all.
  atomic_write(out, envelope);
  // Comes after the document itself is written and takes the same text, since a gzip copy must
  // hold the same document.
  keep_gzip_copy_in_step(out, envelope);
  return 0;
}

int verify_command(const CommandLine& options, std::ostream& err) {
  std::string hex = options.required("public");
  auto raw = from_hex(hex);
  // The 64 digits decode to 32 bytes. The key is checked before the input file is opened, so a
  // mistyped one is a usage error.
  if (!raw || raw->size() != 32) throw UsageError("--public must be 64 hexadecimal digits");
  Envelope envelope = open_envelope(read_file(options.required("in")));
  bool good = options.flag("builtin")
                  ? builtin_verifies(*raw, envelope.signature, envelope.payload)
                  : openssl_verifies(*raw, envelope.signature, envelope.payload);
  if (!good) {
    err << "pallion-publish: the signature does not verify with this public key\n";
    return 1;
  }
  return 0;
}

}  // namespace pallion::publish
