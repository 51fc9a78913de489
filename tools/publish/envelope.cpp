/*
 * Wraps a payload and its signature as compact JSON with two Base64 members, and reads such text
 * back into raw bytes. Opening checks only the form; whether the signature is good is for the
 * caller to test.
 */
#include "publish/envelope.hpp"

#include "publish/publish_error.hpp"
#include "support/base64.hpp"
#include "support/json_text.hpp"

namespace pallion::publish {

std::string seal(std::string_view payload, const SigningKey& key) {
  Json envelope = Json::object();
  envelope["payload"] = base64_encode(payload);
  // The signature covers the raw payload, not its Base64 text, so a verifier must decode before it
  // checks.
  envelope["signature"] = base64_encode(key.sign(payload));
  return compact_json(envelope);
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
  for (const char* member : {"payload", "signature"}) {
    auto it = value.find(member);
    if (it == value.end() || !it->is_string())
      throw PublishError(std::string("the envelope has no text member \"") + member + "\"");
    // The first letter picks the field to fill, which works only while "payload" is the one name
    // here that starts with 'p'.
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
