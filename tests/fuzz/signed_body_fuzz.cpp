// Everything a server controls once a signed document's body has arrived:
// the gzip layer, the size bound, the envelope, Base64, the signature and
// the payload. The first byte picks gzip and the limit; the rest is the body.
// The seed corpus holds envelopes signed by the key below, so the fuzzer
// also starts from documents that verify.
#include <exception>

#include "engine/signature_verifier.hpp"
#include "engine/signed_envelope.hpp"
#include "fuzz_input.hpp"
#include "support/digest.hpp"

namespace {

// A throw-away key made for the seed corpus; its private half was not kept.
constexpr const char* SEED_KEY = "f43bf0ef79451d09a145b59a01a1d155ed10fbb47466e2db022f74e5341e55d8";

const pallion::SignatureVerifier& key() {
  static const auto verifier = pallion::public_key(pallion::from_hex(SEED_KEY).value());
  return *verifier;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool gzip = data[0] & 1;
  const std::int64_t limit = (data[0] & 2) ? 1048576 : 4096;
  try {
    (void)pallion::read_signed_body(std::string(pallion::fuzz::bytes_of(data + 1, size - 1)), gzip,
                                    limit, key());
  } catch (const std::exception&) {
  }
  return 0;
}
