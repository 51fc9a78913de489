/*
 * Wraps a payload in the signed JSON text of the origin and unwraps it again. Sealing signs the
 * raw payload bytes, not their Base64 text. Opening only decodes: it checks no signature, so a
 * caller must pass both decoded parts to a verifier before relying on the payload. The size
 * arithmetic needs only the payload's length, which lets an oversized document be refused before
 * it is signed.
 */
#include "publish/envelope.hpp"

#include "publish/publish_error.hpp"
#include "support/base64.hpp"
#include "support/json_text.hpp"

namespace pallion::publish {

std::string seal(std::string_view payload, const SigningKey& key) {
  Json envelope = Json::object();
  envelope["payload"] = base64_encode(payload);
  envelope["signature"] = base64_encode(key.sign(payload));
  return compact_json(envelope);
}

std::size_t sealed_size(std::size_t payload_size) {
  constexpr std::size_t SIGNATURE = 64;  // Ed25519
  // Each started group of three bytes becomes four characters, padding included. A payload of 10
  // bytes gives 16 and the signature 88; with the 29 fixed characters the envelope has 133.
  const auto base64 = [](std::size_t bytes) { return (bytes + 2) / 3 * 4; };
  // Base64 needs no JSON escapes, so the compact form is the keys, the
  // quotes and the two texts.
  return std::string_view(R"({"payload":"","signature":""})").size() + base64(payload_size) +
         base64(SIGNATURE);
}

void check_sealed_size(std::size_t payload_size, std::size_t limit, const std::string& name) {
  const std::size_t size = sealed_size(payload_size);
  // An envelope of exactly `limit` bytes still passes.
  if (size > limit)
    throw PublishError(name + ": the signed document would have " + std::to_string(size) +
                       " bytes; launchers read at most " + std::to_string(limit));
}

std::string seal_within(std::string_view payload, const SigningKey& key, std::size_t limit,
                        const std::string& name) {
  check_sealed_size(payload.size(), limit, name);
  return seal(payload, key);
}

Envelope open_envelope(std::string_view text) {
  Json value;
  try {
    value = parse_json_text(text);
  } catch (const JsonTextError&) {
    throw PublishError("the envelope is not JSON text");
  }
  if (!value.is_object()) throw PublishError("the envelope is not a JSON object");
  Envelope envelope;
  // The two names differ in their first letter, which is what picks the field to fill below; a
  // further member would need another test.
  for (const char* member : {"payload", "signature"}) {
    auto it = value.find(member);
    if (it == value.end() || !it->is_string())
      throw PublishError(std::string("the envelope has no text member \"") + member + "\"");
    try {
      (member[0] == 'p' ? envelope.payload : envelope.signature) =
          base64_decode(it->get<std::string>());
    } catch (const InvalidBase64& e) {
      throw PublishError(std::string("the envelope's \"") + member + "\" is not strict Base64");
    }
  }
  return envelope;
}

}  // namespace pallion::publish
