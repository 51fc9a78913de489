// The self-contained verifier against OpenSSL's, case by case: the vector
// files, random keys and messages, and crafted cases around the points of
// small order, where implementations of Ed25519 are known to part ways.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <set>
#include <string>

#include "engine/ed25519_release_key.hpp"
#include "engine/ed25519_test_cases.hpp"
#include "engine/ed25519_verify.hpp"

namespace pallion {
namespace {

using ed25519_test::openssl_accepts;
using ed25519_test::SignedCase;
using ed25519_test::unhex;

enum class Verdict { accepted, rejected, key_refused };

Verdict builtin_verdict(const SignedCase& c) {
  std::optional<PublicKey> key;
  try {
    key.emplace(c.key);
  } catch (const std::invalid_argument&) {
    return Verdict::key_refused;
  }
  try {
    key->verify(c.signature, c.message);
    return Verdict::accepted;
  } catch (const InvalidSignature&) {
    return Verdict::rejected;
  }
}

// Both verifiers must agree on every key that the builtin verifier takes;
// one that it refuses must be one the release-key guard refuses as well.
// Returns whether the case was accepted, for tests that count acceptances.
bool expect_agreement(const SignedCase& c) {
  const bool openssl = openssl_accepts(c.key, c.signature, c.message);
  const Verdict ours = builtin_verdict(c);
  if (ours == Verdict::key_refused) {
    EXPECT_NE(ed25519::release_key_problem(to_hex(c.key)), std::nullopt) << c.name;
    return false;
  }
  EXPECT_EQ(ours == Verdict::accepted, openssl)
      << c.name << "\n  key " << to_hex(c.key) << "\n  sig " << to_hex(c.signature) << "\n  msg "
      << to_hex(c.message);
  return openssl;
}

// The eight points of small order, canonically encoded.
const char* const SMALL_ORDER_HEX[] = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
};

TEST(Ed25519Agreement, SameVerdictAsOpenSsl_OnEveryVectorFile) {
  std::set<std::string> openssl_only;
  for (const SignedCase& c : ed25519_test::all_vector_cases()) {
    EXPECT_EQ(openssl_accepts(c.key, c.signature, c.message), c.expected)
        << c.name << ": OpenSSL no longer gives the verdict the file records";
    expect_agreement(c);
    if (builtin_verdict(c) == Verdict::key_refused && c.expected) openssl_only.insert(c.name);
  }
  // The one place in the files where the two part ways: a key whose x is 0
  // but whose sign bit is set, which OpenSSL reads as the point of order 2
  // and the builtin verifier refuses. No release key can be such a key.
  EXPECT_EQ(openssl_only, std::set<std::string>{"speccheck cases 11"});
}

std::string random_bytes(std::mt19937_64& rng, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xff);
  return bytes;
}

template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

struct OpenSslSigner {
  Owned<EVP_PKEY, EVP_PKEY_free> pkey;
  std::string key;

  static OpenSslSigner generate() {
    Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
      throw std::runtime_error("key generation failed");
    OpenSslSigner s{Owned<EVP_PKEY, EVP_PKEY_free>(made), std::string(32, '\0')};
    std::size_t size = 32;
    EVP_PKEY_get_raw_public_key(made, reinterpret_cast<unsigned char*>(s.key.data()), &size);
    return s;
  }

  std::string sign(std::string_view message) const {
    Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    std::size_t size = 64;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
      throw std::runtime_error("signing failed");
    return signature;
  }
};

std::string add_order(std::string_view s) {
  const std::string order =
      unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::string sum(32, '\0');
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    carry += static_cast<unsigned char>(s[i]) + static_cast<unsigned char>(order[i]);
    sum[i] = static_cast<char>(carry);
    carry >>= 8;
  }
  return sum;
}

TEST(Ed25519Agreement, SameVerdictAsOpenSsl_OnRandomKeysMessagesAndMutations) {
  std::mt19937_64 rng(20261216);
  int accepted = 0;
  for (int round = 0; round < 150; ++round) {
    const OpenSslSigner signer = OpenSslSigner::generate();
    const std::string message = random_bytes(rng, rng() % 300);
    const std::string signature = signer.sign(message);
    const std::string name = "round " + std::to_string(round);
    accepted += expect_agreement({name + " valid", signer.key, signature, message, true});

    std::string bad = signature;
    bad[rng() % 64] ^= static_cast<char>(1 << (rng() % 8));
    expect_agreement({name + " signature bit", signer.key, bad, message, false});
    if (!message.empty()) {
      std::string other = message;
      other[rng() % other.size()] ^= static_cast<char>(1 << (rng() % 8));
      expect_agreement({name + " message bit", signer.key, signature, other, false});
    }
    expect_agreement({name + " S + L", signer.key,
                      signature.substr(0, 32) + add_order(signature.substr(32)), message, false});
    expect_agreement(
        {name + " random signature", signer.key, random_bytes(rng, 64), message, false});
    const std::string small_r = unhex(SMALL_ORDER_HEX[rng() % 8]);
    expect_agreement(
        {name + " small-order R", signer.key, small_r + signature.substr(32), message, false});
    // Random key bytes: about half decode, and those must agree too.
    expect_agreement({name + " random key", random_bytes(rng, 32), signature, message, false});
  }
  EXPECT_EQ(accepted, 150);
}

// Scalars modulo L through OpenSSL's BIGNUM, to build signatures for keys
// that no key generator makes.
class ScalarField {
 public:
  ScalarField()
      : ctx_(BN_CTX_new()),
        order_(from_le(unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"))) {
  }

  Owned<BIGNUM, BN_free> from_le(std::string_view bytes) const {
    return Owned<BIGNUM, BN_free>(BN_lebin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), nullptr));
  }
  std::string to_le(const BIGNUM* n) const {
    std::string out(32, '\0');
    BN_bn2lebinpad(n, reinterpret_cast<unsigned char*>(out.data()), 32);
    return out;
  }
  std::string random() const {
    Owned<BIGNUM, BN_free> n(BN_new());
    BN_rand_range(n.get(), order_.get());
    return to_le(n.get());
  }
  // (r + k * a) mod L, with k = SHA-512(R || A || message) mod L.
  std::string response(std::string_view r, std::string_view a, std::string_view big_r,
                       std::string_view key, std::string_view message) const {
    const std::string data = std::string(big_r) + std::string(key) + std::string(message);
    unsigned char digest[64];
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha512(), nullptr);
    Owned<BIGNUM, BN_free> k(BN_lebin2bn(digest, 64, nullptr)), s(BN_new());
    BN_mod_mul(k.get(), k.get(), from_le(a).get(), order_.get(), ctx_.get());
    BN_mod_add(s.get(), k.get(), from_le(r).get(), order_.get(), ctx_.get());
    return to_le(s.get());
  }

 private:
  Owned<BN_CTX, BN_CTX_free> ctx_;
  Owned<BIGNUM, BN_free> order_;
};

ed25519::Point times(const ed25519::Point& p, std::string_view le_scalar) {
  ed25519::Point acc = ed25519::identity();
  for (int bit = 255; bit >= 0; --bit) {
    acc = ed25519::twice(acc);
    if ((static_cast<unsigned char>(le_scalar[bit / 8]) >> (bit % 8)) & 1) acc = acc + p;
  }
  return acc;
}

std::string encoded(const ed25519::Point& p) {
  const ed25519::Bytes32 bytes = ed25519::encode_point(p);
  return std::string(bytes.begin(), bytes.end());
}

ed25519::Point decoded(std::string_view hex) {
  const std::string bytes = unhex(hex);
  return *ed25519::decode_point(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(Ed25519Agreement, SameVerdictAsOpenSsl_OnKeysAndCommitmentsWithSmallOrderParts) {
  // Key A = [a]B + T and commitment R = [r]B + T' with S = r + k a: the
  // cofactorless check holds exactly when T' = -[k]T, so for every pair of
  // small-order parts some messages pass and others fail, and both verifiers
  // must say which. a = 0 gives keys of small order.
  const ScalarField scalars;
  std::mt19937_64 rng(8032);
  int accepted = 0, rejected = 0;
  for (const char* key_part : SMALL_ORDER_HEX) {
    for (const char* r_part : SMALL_ORDER_HEX) {
      for (int trial = 0; trial < 3; ++trial) {
        const std::string a = trial == 0 ? std::string(32, '\0') : scalars.random();
        const std::string r = scalars.random();
        const std::string key = encoded(times(ed25519::base_point(), a) + decoded(key_part));
        const std::string big_r = encoded(times(ed25519::base_point(), r) + decoded(r_part));
        const std::string message = random_bytes(rng, 1 + rng() % 64);
        const std::string s = scalars.response(r, a, big_r, key, message);
        const std::string name = std::string("key part ") + key_part + ", R part " + r_part +
                                 ", trial " + std::to_string(trial);
        (expect_agreement({name, key, big_r + s, message, false}) ? accepted : rejected)++;
      }
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
}

TEST(Ed25519Agreement, SameVerdictAsOpenSsl_OnNonCanonicalSpellingsOfR) {
  // Under a small-order key and S = 0 the check computes -[k]A, a point of
  // small order; the canonical R of that point passes, while the other
  // spellings of the same point (y + p, or x = 0 with the sign bit) must fail
  // in both verifiers.
  const char* const spellings[] = {
      "0100000000000000000000000000000000000000000000000000000000000000",  // identity
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // identity, y + p
      "0100000000000000000000000000000000000000000000000000000000000080",  // identity, x sign
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // both
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // order 2
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // order 2, x sign
      "0000000000000000000000000000000000000000000000000000000000000000",  // order 4
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // order 4, y + p
      "0000000000000000000000000000000000000000000000000000000000000080",  // order 4
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // order 4, y + p
  };
  std::mt19937_64 rng(25519);
  int accepted = 0;
  for (const char* key_hex : SMALL_ORDER_HEX) {
    for (const char* r_hex : spellings) {
      for (int trial = 0; trial < 8; ++trial) {
        accepted +=
            expect_agreement({std::string("key ") + key_hex + ", R " + r_hex, unhex(key_hex),
                              unhex(r_hex) + std::string(32, '\0'), random_bytes(rng, 16), false});
      }
    }
  }
  EXPECT_GT(accepted, 0);
}

TEST(Ed25519Agreement, SameVerdictAsOpenSsl_OnScalarsAroundTheOrder) {
  const OpenSslSigner signer = OpenSslSigner::generate();
  const std::string message = "scalars around L";
  const std::string signature = signer.sign(message);
  const std::string r = signature.substr(0, 32);
  const std::string order =
      unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::string order_minus_one = order, order_plus_one = order;
  order_minus_one[0] = static_cast<char>(0xec);
  order_plus_one[0] = static_cast<char>(0xee);
  const std::string top_bit = std::string(31, '\0') + '\x80';
  for (const std::string& s :
       {order, order_minus_one, order_plus_one, add_order(signature.substr(32)),
        std::string(32, '\xff'), top_bit, std::string(32, '\0')}) {
    expect_agreement({"S " + to_hex(s), signer.key, r + s, message, false});
  }
}

}  // namespace
}  // namespace pallion
