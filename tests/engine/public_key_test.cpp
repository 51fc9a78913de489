// The verifier that this build selected, whichever backend it is.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/signature_verifier.hpp"
#include "support/json_text.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

// Reads two digits at a time, so "0aff" gives the bytes 0x0a and 0xff. The bound i + 1 < size()
// gives no bytes for an empty string and leaves out a last digit that has no partner.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Json rfc8032_vectors() {
  std::ifstream in(std::string(PALLION_VECTORS_DIR) + "/rfc8032_7_1.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_json_text(text.str());
}

TEST(VerifierSelection, Rfc8032Vectors_VerifyAndTamperedOnesFail) {
  auto vectors = rfc8032_vectors();
  // An empty list would run the loop zero times and let the test pass without checking a
  // signature.
  ASSERT_FALSE(vectors.empty());
  for (const auto& vector : vectors) {
    auto message = from_hex(vector["msg"].get<std::string>());
    // The message may hold unprintable bytes, so a failure names the vector by its message length.
    SCOPED_TRACE(message.size());
    auto key = public_key(from_hex(vector["key"].get<std::string>()));
    auto signature = from_hex(vector["sig"].get<std::string>());
    if (vector["valid"].get<bool>()) {
      EXPECT_NO_THROW(key->verify(signature, message));
    } else {
      EXPECT_THROW(key->verify(signature, message), BadSignature);
    }
    // One more byte makes another message, so the signature must fail here whether or not the
    // vector itself was valid.
    auto tampered = message + "x";
    EXPECT_THROW(key->verify(signature, tampered), BadSignature);
    // Flipping the lowest bit keeps the length, so the refusal comes from the signature's content
    // and not from its size.
    signature[0] = static_cast<char>(signature[0] ^ 1);
    EXPECT_THROW(key->verify(signature, message), BadSignature);
  }
}

TEST(VerifierSelection, WrongKeyLength_FailsWhenMade) {
  for (std::size_t size : {0, 31, 33, 64}) {
    SCOPED_TRACE(size);
    // No signature is checked here: making the verifier must already throw, and with another type
    // than BadSignature.
    EXPECT_THROW(public_key(std::string(size, '\x01')), std::invalid_argument);
  }
}

TEST(VerifierSelection, WrongSignatureLength_IsABadSignature) {
  auto pair = testbench::make_key();
  auto key = public_key(testbench::raw_public_key(pair));
  auto signature = testbench::sign(pair, "data");
  // The whole signature of 64 bytes passes first, so the failures below, at 63, 65 and 0 bytes,
  // come from the length.
  EXPECT_NO_THROW(key->verify(signature, "data"));
  EXPECT_THROW(key->verify(signature.substr(0, 63), "data"), BadSignature);
  EXPECT_THROW(key->verify(signature + "x", "data"), BadSignature);
  EXPECT_THROW(key->verify("", "data"), BadSignature);
}

// The verifier of a key rotation: a launcher that trusts the old and the new
// key follows a release signed with either, and nothing signed otherwise.
TEST(VerifierSelection, KeyRotation_EitherTrustedKeyVerifies) {
  auto old_key = testbench::make_key();
  auto new_key = testbench::make_key();
  auto stranger = testbench::make_key();
  auto both = public_keys({testbench::raw_public_key(old_key), testbench::raw_public_key(new_key)});
  EXPECT_NO_THROW(both->verify(testbench::sign(old_key, "head"), "head"));
  EXPECT_NO_THROW(both->verify(testbench::sign(new_key, "head"), "head"));
  // The stranger's signature is sound for this message; it fails because its key is in neither
  // place of the list.
  EXPECT_THROW(both->verify(testbench::sign(stranger, "head"), "head"), BadSignature);
  EXPECT_THROW(both->verify(testbench::sign(new_key, "head"), "tail"), BadSignature);
  EXPECT_THROW(both->verify("", "head"), BadSignature);

  // The new key's signature passed above with both keys listed. Here it must fail, which ties
  // acceptance to the list.
  auto only_old = public_keys({testbench::raw_public_key(old_key)});
  EXPECT_NO_THROW(only_old->verify(testbench::sign(old_key, "head"), "head"));
  EXPECT_THROW(only_old->verify(testbench::sign(new_key, "head"), "head"), BadSignature);
}

TEST(VerifierSelection, KeyRotation_RefusesAnEmptyListOrABadKey) {
  EXPECT_THROW(public_keys({}), std::invalid_argument);
  auto good = testbench::raw_public_key(testbench::make_key());
  // One good key does not save the list: the key of 31 bytes makes the whole call throw.
  EXPECT_THROW(public_keys({good, std::string(31, '\x01')}), std::invalid_argument);
}

}  // namespace
}  // namespace pallion
