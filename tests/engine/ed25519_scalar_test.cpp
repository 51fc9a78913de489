// The range test of S and the reduction of a hash modulo L, against BIGNUM.
#include "engine/ed25519_scalar.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <string>

#include "engine/ed25519_test_cases.hpp"

namespace pallion::ed25519 {
namespace {

using ed25519_test::unhex;

// Frees both the BN_CTX and the BIGNUMs below through OpenSSL's own functions, also when a test
// leaves early.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// L, the order of the base point, little-endian: the last byte, 10, sets bit 252, and the first
// byte, ed, is the lowest.
const std::string ORDER = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

// The span only borrows the string, which must hold at least 32 bytes and outlive the use of the
// span.
std::span<const std::uint8_t, 32> span32(const std::string& s) {
  return std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(s.data()), 32);
}

// Writes the four 64-bit limbs as little-endian bytes, lowest limb first. Byte 9, for example, is
// limb[1] shifted right by 8.
std::string scalar_bytes(const Scalar& s) {
  std::string out(32, '\0');
  for (int i = 0; i < 32; ++i) out[i] = static_cast<char>(s.limb[i / 8] >> (8 * (i % 8)));
  return out;
}

// Makes neighbours of L without carrying: its lowest byte is ed, so ec gives L - 1 and ee gives L
// + 1.
std::string with_low_byte(std::string s, unsigned char low) {
  s[0] = static_cast<char>(low);
  return s;
}

// The rows sit close to the limit on both sides. L is a little above 2^252, so bit 252 alone
// decides nothing: 2^252 is accepted, while L, with the same top byte, is not.
TEST(Scalar, AcceptsOnlyValuesBelowTheOrder) {
  struct Case {
    const char* what;
    std::string bytes;
    bool canonical;
  } cases[] = {
      {"0", std::string(32, '\0'), true},
      {"L - 1", with_low_byte(ORDER, 0xec), true},
      {"L", ORDER, false},
      {"L + 1", with_low_byte(ORDER, 0xee), false},
      {"2^252, below L", std::string(31, '\0') + '\x10', true},
      {"2^253", std::string(31, '\0') + '\x20', false},
      {"2^252 - 1", std::string(31, '\xff') + '\x0f', true},
      {"2^256 - 1", std::string(32, '\xff'), false},
  };
  for (const Case& c : cases) {
    const std::optional<Scalar> s = canonical_scalar(span32(c.bytes));
    EXPECT_EQ(s.has_value(), c.canonical) << c.what;
    if (s) {
      // An accepted value must come back byte for byte, which shows that it was not reduced or
      // altered.
      EXPECT_EQ(scalar_bytes(*s), c.bytes) << c.what;
    }
  }
}

TEST(Scalar, ReducesWideValuesLikeTheBigNumberReference) {
  Owned<BN_CTX, BN_CTX_free> ctx(BN_CTX_new());
  Owned<BIGNUM, BN_free> order(BN_lebin2bn(span32(ORDER).data(), 32, nullptr));
  // Edge values for the reduction: 0, the largest input 2^512 - 1, L itself and L * 2^256, which
  // must both give 0, and L - 1, which must stay as it is.
  std::vector<std::string> inputs = {
      std::string(64, '\0'),         std::string(64, '\xff'),
      ORDER + std::string(32, '\0'), with_low_byte(ORDER, 0xec) + std::string(32, '\0'),
      std::string(32, '\0') + ORDER,  // L * 2^256
  };
  // A fixed seed, so that a failing input comes up again on the next run.
  std::mt19937_64 rng(252);
  for (int i = 0; i < 500; ++i) {
    std::string bytes(64, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    inputs.push_back(bytes);
  }
  for (const std::string& in : inputs) {
    Owned<BIGNUM, BN_free> n(
        BN_lebin2bn(reinterpret_cast<const unsigned char*>(in.data()), 64, nullptr));
    BN_nnmod(n.get(), n.get(), order.get(), ctx.get());
    std::string expected(32, '\0');
    BN_bn2lebinpad(n.get(), reinterpret_cast<unsigned char*>(expected.data()), 32);
    const Scalar s = reduce_wide(
        std::span<const std::uint8_t, 64>(reinterpret_cast<const std::uint8_t*>(in.data()), 64));
    EXPECT_EQ(to_hex(scalar_bytes(s)), to_hex(expected)) << to_hex(in);
  }
}

// L - 1 has the top byte 10, so bit 252 is set, bit 251 is clear and the length is 253. Its low
// byte ec is 11101100 in binary, hence bit 0 clear and bit 2 set.
TEST(Scalar, ReportsBitsAndLength) {
  const std::string l_minus_one = with_low_byte(ORDER, 0xec);
  const Scalar s = *canonical_scalar(span32(l_minus_one));
  EXPECT_EQ(s.bit_length(), 253);
  EXPECT_TRUE(s.bit(252));
  EXPECT_FALSE(s.bit(251));
  EXPECT_FALSE(s.bit(0));
  EXPECT_TRUE(s.bit(2));
  EXPECT_EQ(Scalar{}.bit_length(), 0);
  EXPECT_EQ((Scalar{{1, 0, 0, 0}}.bit_length()), 1);
  // A lone 1 in the second limb is bit 64, so the length is 65; zero has length 0.
  EXPECT_EQ((Scalar{{0, 1, 0, 0}}.bit_length()), 65);
}

}  // namespace
}  // namespace pallion::ed25519
