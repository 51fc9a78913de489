/*
 * Holds PublicKey to strict verification: which keys it can be built from, which signatures it
 * accepts and which error text it gives. Most tests build a key, change one part of a known good
 * signature and pass it through failure(), which turns the outcome into a value to compare. A
 * wrong length has its own text, and every other rejection shares one. Bad keys are refused in the
 * constructor, so verify only runs with a decoded point. The last test uses the class through its
 * SignatureVerifier interface.
 */
#include "engine/ed25519_verify.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/ed25519_test_cases.hpp"

namespace pallion {
namespace {

using ed25519_test::SignedCase;
using ed25519_test::unhex;

// L, the order of the base point, little-endian.
const std::string ORDER = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
// The point (0, 1): y is 1 in little-endian and the sign bit for x is clear.
const std::string IDENTITY =
    unhex("0100000000000000000000000000000000000000000000000000000000000000");

// What verify says: nothing for a valid signature, else InvalidSignature's text.
std::optional<std::string> failure(const PublicKey& key, std::string_view signature,
                                   std::string_view message) {
  // Catches InvalidSignature alone; another exception leaves the helper and fails the test instead
  // of passing for a rejection.
  try {
    key.verify(signature, message);
    return std::nullopt;
  } catch (const InvalidSignature& e) {
    return e.what();
  }
}

// Bits count from the lowest of the first byte, so bit 10 is bit 2 of byte 1. The string is taken
// by value, so the caller's signature stays intact for the next flip.
std::string flipped(std::string bytes, std::size_t bit) {
  bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
  return bytes;
}

// a + b over 32 little-endian bytes; the tests only add where no carry leaves.
std::string add_le(std::string_view a, std::string_view b) {
  std::string sum(32, '\0');
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    // The carry holds the whole column sum: ff + 01 gives 100, of which 00 is stored and 1 moves
    // on to the next byte.
    carry += static_cast<unsigned char>(a[i]) + static_cast<unsigned char>(b[i]);
    sum[i] = static_cast<char>(carry & 0xff);
    carry >>= 8;
  }
  EXPECT_EQ(carry, 0u);
  return sum;
}

TEST(PublicKey, AcceptsTheRfc8032Vectors) {
  const std::vector<SignedCase> cases = ed25519_test::rfc8032_cases();
  // Fixes the number of cases, so a shortened file cannot quietly weaken the test.
  ASSERT_EQ(cases.size(), 5u);
  for (const SignedCase& c : cases) {
    ASSERT_TRUE(c.expected) << c.name;
    EXPECT_EQ(failure(PublicKey(c.key), c.signature, c.message), std::nullopt) << c.name;
  }
}

TEST(PublicKey, RejectsEveryBitFlipOfMessageROrS) {
  for (const SignedCase& c : ed25519_test::rfc8032_cases()) {
    const PublicKey key(c.key);
    // The 512 bits are the 64 signature bytes: 0 to 255 lie in R, with 255 as its x sign, and 256
    // to 511 in S.
    for (std::size_t bit = 0; bit < 512; ++bit) {
      EXPECT_EQ(failure(key, flipped(c.signature, bit), c.message), "Invalid signature")
          << c.name << ", signature bit " << bit;
    }
    // An empty message has no bits, so the loop then does nothing.
    for (std::size_t bit = 0; bit < c.message.size() * 8; ++bit) {
      EXPECT_EQ(failure(key, c.signature, flipped(c.message, bit)), "Invalid signature")
          << c.name << ", message bit " << bit;
    }
  }
}

TEST(PublicKey, RejectsWrongSignatureLengthsBeforeAnyArithmetic) {
  const SignedCase c = ed25519_test::rfc8032_cases()[1];
  const PublicKey key(c.key);
  // The lengths are 0, 63, 65 and 128. Adding the character '\0' appends a real zero byte, where
  // an empty C string would append nothing.
  for (const std::string& signature :
       {std::string(), c.signature.substr(0, 63), c.signature + '\0', c.signature + c.signature}) {
    EXPECT_EQ(failure(key, signature, c.message), "Invalid signature length")
        << signature.size() << " bytes";
  }
}

TEST(PublicKey, RejectsSAtOrAboveTheOrder_WithoutReducingIt) {
  const SignedCase c = ed25519_test::rfc8032_cases()[2];
  const PublicKey key(c.key);
  const std::string r = c.signature.substr(0, 32), s = c.signature.substr(32);
  const std::string all_ones(32, '\xff');
  // [L]B is the identity, so S + L satisfies the same equation as S; accepting it would give one
  // message a second valid signature. The sum fits, since S is below L and 2L is below 2^254.
  for (const std::string& bad_s : {ORDER, add_le(s, ORDER), all_ones}) {
    EXPECT_EQ(failure(key, r + bad_s, c.message), "Invalid signature") << to_hex(bad_s);
  }
}

TEST(PublicKey, RejectsRThatDoesNotDecode_EvenWhereTheEquationHolds) {
  // Under the identity key, S = 0 makes [S]B - [k]A the identity for any
  // message, so R = the identity's canonical encoding passes (one reason a
  // release key may never be of small order). Every other spelling of that
  // point, and every R that is no point at all, must fail.
  const PublicKey identity_key(IDENTITY);
  const std::string zero_s(32, '\0');
  // The baseline has to pass first: it shows that the rejections below come from the spelling of R
  // and not from the key, S or message.
  ASSERT_EQ(failure(identity_key, IDENTITY + zero_s, "any message"), std::nullopt);
  struct Case {
    const char* what;
    const char* r_hex;
  } cases[] = {
      {"y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"x = 0 with the sign bit",
       "0100000000000000000000000000000000000000000000000000000000000080"},
      {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"y = 2, which has no x", "0200000000000000000000000000000000000000000000000000000000000000"},
      {"y = 2^255 - 1", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
  };
  // The first two rows would decode to the identity if y were merely reduced or the sign bit
  // ignored, and the equation would then hold. The others test values of y that are out of range
  // or have no x.
  for (const Case& c : cases) {
    EXPECT_EQ(failure(identity_key, unhex(c.r_hex) + zero_s, "any message"), "Invalid signature")
        << c.what;
  }
}

TEST(PublicKey, RejectsASignatureThatHoldsOnlyUnderTheCofactoredEquation) {
  // "Taming the many EdDSAs", case 4: [8][S]B = [8]R + [8][k]A holds, the
  // cofactorless [S]B = R + [k]A does not.
  const SignedCase c = ed25519_test::speccheck_cases()[4];
  // The index counts positions in the loaded list; checking the name catches a reordered file
  // before the wrong case is tested.
  ASSERT_EQ(c.name, "speccheck cases 4");
  EXPECT_EQ(failure(PublicKey(c.key), c.signature, c.message), "Invalid signature");
}

// The length rows include the identity with one byte added, which a reader that looked only at the
// first 32 bytes would accept.
TEST(PublicKey, RefusesKeysThatAreNoCanonicalPoint) {
  struct Case {
    const char* what;
    std::string key;
  } cases[] = {
      {"empty", ""},
      {"31 bytes", std::string(31, '\x01')},
      {"33 bytes", IDENTITY + '\0'},
      {"y = 2, which has no x", unhex("02000000000000000000000000000000000000000000000000000000"
                                      "00000000")},
      {"y = p", unhex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")},
      {"y = p + 1", unhex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")},
      {"y = 1, x = 0 with the sign bit",
       unhex("0100000000000000000000000000000000000000000000000000000000000080")},
      {"y = -1, x = 0 with the sign bit",
       unhex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")},
  };
  for (const Case& c : cases) {
    try {
      PublicKey key(c.key);
      // Reached only if the constructor did not throw. An exception of an unrelated type is not
      // caught below and fails the test.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Invalid Ed25519 public key") << c.what;
    }
  }
}

TEST(PublicKey, KeepsTheRawBytesAndTheNegatedPoint) {
  const SignedCase c = ed25519_test::rfc8032_cases()[0];
  const PublicKey key(c.key);
  EXPECT_EQ(std::string(key.raw().begin(), key.raw().end()), c.key);
  // The key holds -A, so negating it again must give back the original encoding.
  const ed25519::Bytes32 a = ed25519::encode_point(-key.negated());
  EXPECT_EQ(std::string(a.begin(), a.end()), c.key);
  const ed25519::Bytes32 minus_a = ed25519::encode_point(key.negated());
  // Negation turns x into p - x, and since p is odd this flips the parity that the top bit
  // records; y stays the same. The & 1 is needed because char may be signed, and shifting a
  // negative value then gives -1.
  EXPECT_EQ(minus_a[31] >> 7, (c.key[31] >> 7 & 1) ^ 1) << "-A has the other x sign";
}

TEST(PublicKey, ServesAsTheSelectionsVerifier) {
  const SignedCase c = ed25519_test::rfc8032_cases()[3];
  // Calls go through a pointer to the const base class, so this also shows that verify overrides
  // the interface and works on a const key.
  const std::shared_ptr<const SignatureVerifier> verifier = std::make_shared<PublicKey>(c.key);
  EXPECT_NO_THROW(verifier->verify(c.signature, c.message));
  EXPECT_THROW(verifier->verify(c.signature, c.message + "x"), InvalidSignature);
}

}  // namespace
}  // namespace pallion
