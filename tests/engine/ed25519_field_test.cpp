// The field arithmetic against OpenSSL's BIGNUM as an independent reference,
// with operands chosen where limb carries and the final reduction go wrong.
#include "engine/ed25519_field.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/ed25519_test_cases.hpp"

namespace pallion::ed25519 {
namespace {

using ed25519_test::unhex;

// The deleter is the type of a captureless lambda, which C++20 lets be default-constructed, so
// Owned(raw) needs no second argument and OpenSSL's free function is fixed at compile time.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using Bn = Owned<BIGNUM, BN_free>;

// Bytes are copied without a bound check, so raw may hold at most 32. A shorter input leaves zeros
// in the high bytes, because the encoding is little-endian.
Bytes32 bytes32(std::string_view raw) {
  Bytes32 out{};
  std::copy(raw.begin(), raw.end(), out.begin());
  return out;
}

// The reference: 255-bit values modulo p with BIGNUM.
class Reference {
 public:
  // Builds p = 2^255 - 19 from a fresh BIGNUM, which starts at zero: setting bit 255 gives 2^255,
  // and the subtraction does the rest.
  Reference() : ctx_(BN_CTX_new()), p_(BN_new()) {
    BN_set_bit(p_.get(), 255);
    BN_sub_word(p_.get(), 19);
  }
  // Gives the reference's reading of an encoding, a number in 0..p-1. The bytes of p come out as 0
  // and those of 2^255 - 1 as 18, whether or not bit 255 is set.
  Bn value(const Bytes32& le) const {
    Bytes32 masked = le;
    masked[31] &= 0x7f;  // the field ignores bit 255
    Bn n(BN_lebin2bn(masked.data(), 32, nullptr));
    BN_nnmod(n.get(), n.get(), p_.get(), ctx_.get());
    return n;
  }
  // Padding to the full 32 bytes matters: BIGNUM drops leading zeros, so the value 1 would
  // otherwise fill a single byte. The number must already be reduced, as every caller here
  // ensures.
  Bytes32 bytes(const BIGNUM* n) const {
    Bytes32 out{};
    BN_bn2lebinpad(n, out.data(), 32);
    return out;
  }
  Bytes32 add(const Bytes32& a, const Bytes32& b) const { return op(BN_mod_add, a, b); }
  Bytes32 sub(const Bytes32& a, const Bytes32& b) const { return op(BN_mod_sub, a, b); }
  Bytes32 mul(const Bytes32& a, const Bytes32& b) const { return op(BN_mod_mul, a, b); }
  // Zero, and p which reduces to it, has no inverse, and BN_mod_inverse then returns null. The
  // result is set to 0 in that case because invert is expected to map zero to zero.
  Bytes32 inverse(const Bytes32& a) const {
    Bn r(BN_new());
    if (!BN_mod_inverse(r.get(), value(a).get(), p_.get(), ctx_.get())) BN_zero(r.get());
    return bytes(r.get());
  }

 private:
  // BN_mod_add, BN_mod_sub and BN_mod_mul share one parameter list, so one template serves all
  // three. The temporaries from value() live until the call ends, which keeps the raw pointers
  // valid while f reads them.
  template <class Op>
  Bytes32 op(Op f, const Bytes32& a, const Bytes32& b) const {
    Bn r(BN_new());
    f(r.get(), value(a).get(), value(b).get(), p_.get(), ctx_.get());
    return bytes(r.get());
  }
  Owned<BN_CTX, BN_CTX_free> ctx_;
  Bn p_;
};

// Operands at the edges: 0, 1, p - 1, p, p + 1, 2^255 - 1 (non-canonical
// inputs), all limbs full, single high bits, and random values.
std::vector<Bytes32> operands() {
  // Positions count: the chain test starts from values[5], which is 2^255 - 1. The entry after it
  // differs only in bit 255 and so stands for the same field element. The last two entries are
  // 2^254 and 2^51.
  std::vector<Bytes32> list = {
      bytes32(unhex("0000000000000000000000000000000000000000000000000000000000000000")),
      bytes32(unhex("0100000000000000000000000000000000000000000000000000000000000000")),
      bytes32(unhex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")),
      bytes32(unhex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")),
      bytes32(unhex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")),
      bytes32(unhex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")),
      bytes32(unhex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")),
      bytes32(unhex("0000000000000000000000000000000000000000000000000000000000000040")),
      bytes32(unhex("0000000000000800000000000000000000000000000000000000000000000000")),
  };
  // The fixed seed makes a failure repeatable, and the standard defines this generator's output,
  // so each platform tests the same values.
  std::mt19937_64 rng(255);
  for (int i = 0; i < 60; ++i) {
    Bytes32 b;
    // The cast keeps the low byte of a 64-bit draw. Bit 255 is random too, so the rule that it is
    // ignored is tested here as well.
    for (auto& byte : b) byte = static_cast<std::uint8_t>(rng());
    list.push_back(b);
  }
  return list;
}

// Each element must have a single encoding, or equality by bytes would fail. For example 2^255 - 1
// = p + 18, so it has to come out as 18, which is 12 in hexadecimal.
TEST(Field, EncodesCanonically_EvenFromValuesAtOrAboveP) {
  struct Case {
    const char* input;
    const char* canonical;
  } cases[] = {
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1
       "0100000000000000000000000000000000000000000000000000000000000000"},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // 2^255 - 1
       "1200000000000000000000000000000000000000000000000000000000000000"},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // p - 1, bit 255
       "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
  };
  for (const Case& c : cases) {
    // The array returned by to_bytes() is a temporary that lasts to the end of the full
    // expression, so the view into it is still valid while to_hex reads it.
    EXPECT_EQ(
        to_hex(std::string_view(reinterpret_cast<const char*>(
                                    Field::from_bytes(bytes32(unhex(c.input))).to_bytes().data()),
                                32)),
        c.canonical)
        << c.input;
  }
}

// Every value meets every value, itself included and in both orders: 9 edge values and 60 random
// ones make 4761 pairs. Comparing encodings instead of limbs keeps the test independent of how an
// element is held inside.
TEST(Field, ArithmeticMatchesTheBigNumberReference) {
  const Reference ref;
  const std::vector<Bytes32> values = operands();
  for (const Bytes32& a : values) {
    const Field fa = Field::from_bytes(a);
    EXPECT_EQ(square(fa).to_bytes(), ref.mul(a, a))
        << to_hex({reinterpret_cast<const char*>(a.data()), 32});
    // Negation is checked as 0 - a. For a = 0 the expected encoding is 0, so a result left at p
    // would show unless to_bytes reduces it.
    EXPECT_EQ((-fa).to_bytes(), ref.sub(Bytes32{}, a));
    EXPECT_EQ(invert(fa).to_bytes(), ref.inverse(a));
    for (const Bytes32& b : values) {
      const Field fb = Field::from_bytes(b);
      EXPECT_EQ((fa * fb).to_bytes(), ref.mul(a, b));
      EXPECT_EQ((fa + fb).to_bytes(), ref.add(a, b));
      EXPECT_EQ((fa - fb).to_bytes(), ref.sub(a, b));
    }
  }
}

TEST(Field, KeepsLimbsBoundedThroughLongChains) {
  // Sums and differences feed products without a full reduction between
  // them; a long random chain shows that no limb overflows on the way.
  const Reference ref;
  std::mt19937_64 rng(19);
  const std::vector<Bytes32> values = operands();
  Field f = Field::from_bytes(values[5]);
  // The reference starts from the reduced form, 18, while f starts from the unreduced bytes of
  // 2^255 - 1.
  Bytes32 expected = ref.bytes(ref.value(values[5]).get());
  // f is carried from step to step as it is and not rebuilt from its bytes, so excess in its limbs
  // can build up; only the reference is brought back to 0..p-1 each time.
  for (int step = 0; step < 2000; ++step) {
    const Bytes32& b = values[rng() % values.size()];
    const Field fb = Field::from_bytes(b);
    switch (rng() % 4) {
      case 0:
        f = f + fb;
        expected = ref.add(expected, b);
        break;
      case 1:
        f = f - fb;
        expected = ref.sub(expected, b);
        break;
      case 2:
        f = f * fb;
        expected = ref.mul(expected, b);
        break;
      default:
        // Squares a sum straight away, so the squaring gets limbs that an addition has just
        // enlarged. The reference computes the same (2f)^2 from two reduced doublings.
        f = square(f + f);
        expected = ref.mul(ref.add(expected, expected), ref.add(expected, expected));
    }
    // Stops at the first mismatch, since each later step builds on the wrong value and would hide
    // where the error began.
    ASSERT_EQ(f.to_bytes(), expected) << "step " << step;
  }
}

TEST(Field, PowerChainsAndTests) {
  const Field two = Field::from_integer(2);
  const Field one = Field::from_integer(1);
  EXPECT_TRUE(invert(Field{}).is_zero());
  // (p - 5) / 8 = 2^252 - 3.
  Bytes32 e;
  // Little-endian 2^252 - 1 is 31 bytes of ff with 0f on top; taking 2 from the lowest byte turns
  // ff into fd and gives 2^252 - 3.
  e.fill(0xff);
  e[0] = 0xfd;
  e[31] = 0x0f;
  // The fixed chain of pow_p58 is held against the general power with the exponent spelt out, for
  // a small base and a larger one.
  EXPECT_EQ(pow_p58(two), power(two, e));
  EXPECT_EQ(pow_p58(Field::from_integer(12345)), power(Field::from_integer(12345), e));
  // Eight squarings raise 2 to the power 2^8 = 256, and 2^255 is 19 modulo p.
  EXPECT_EQ(square_times(two, 8), Field::from_integer(38)) << "2^256 = 2 * 19 modulo p";
  EXPECT_TRUE(Field::from_integer(3).is_odd());
  // Oddness belongs to the reduced value, not to a sign: -1 is p - 1, whose lowest byte is ec.
  EXPECT_FALSE((-one).is_odd()) << "p - 1 is even";
  EXPECT_TRUE(
      Field::from_bytes(
          bytes32(unhex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")))
          .is_zero());
}

}  // namespace
}  // namespace pallion::ed25519
