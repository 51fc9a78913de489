#include <gtest/gtest.h>

#include "support/test_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "publish/commands.hpp"
#include "publish/envelope.hpp"
#include "publish/signing_key.hpp"
#include "publish_outcome.hpp"
#include "support/base64.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"
#include "support/owner_only.hpp"
#include "support/temp_folder.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

// One publisher set-up per test: a key and a signed payload.
class PublishKeys : public testing::Test {
 protected:
  void SetUp() override {
    Outcome made = publish({"keygen", "--out", key().string()});
    ASSERT_EQ(made.code, 0) << made.err;
    public_hex = made.out.substr(0, made.out.size() - 1);
    write_file(payload(), "{\"version\":\"1.0\"}");
    Outcome signed_ = publish({"sign", "--key", key().string(), "--in", payload().string(), "--out",
                               envelope().string()});
    ASSERT_EQ(signed_.code, 0) << signed_.err;
  }
  fs::path key() const { return dir.path() / "release.pem"; }
  fs::path payload() const { return dir.path() / "payload.json"; }
  fs::path envelope() const { return dir.path() / "envelope.json"; }
  Outcome verify(bool builtin = false) {
    std::vector<std::string> args = {"verify", "--public", public_hex, "--in", envelope().string()};
    if (builtin) args.push_back("--builtin");
    return publish(args);
  }

  TempFolder dir;
  std::string public_hex;
};

TEST_F(PublishKeys, KeygenWritesAnOwnerOnlyPemAndPrintsThePublicHex) {
  EXPECT_EQ(public_hex.size(), 64u);
  EXPECT_EQ(public_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(testbench::owner_only(key()));
  EXPECT_EQ(testbench::read_file_text(key()).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
}

TEST_F(PublishKeys, KeygenNeverOverwrites) {
  std::string before = testbench::read_file_text(key());
  Outcome again = publish({"keygen", "--out", key().string()});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos);
  EXPECT_EQ(testbench::read_file_text(key()), before);
}

TEST_F(PublishKeys, SignedEnvelopeCarriesTheExactPayloadAndVerifies) {
  Json sealed = parse_json_text(testbench::read_file_text(envelope()));
  EXPECT_EQ(base64_decode(sealed["payload"].get<std::string>()), "{\"version\":\"1.0\"}");
  EXPECT_EQ(base64_decode(sealed["signature"].get<std::string>()).size(), 64u);
  for (bool builtin : {false, true}) {
    Outcome verified = verify(builtin);
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_EQ(verified.err, "");
  }
}

// The publisher judges a document's size against a launcher's limit before
// it signs it.
TEST_F(PublishKeys, SealedSizeIsTheLengthOfTheEnvelope) {
  const SigningKey signer = SigningKey::load(key());
  // Bytes 0xfb 0xff 0xbf are "+/+/" in Base64, the characters a JSON
  // writer might escape.
  for (std::size_t length : {0, 1, 2, 3, 4, 1000}) {
    std::string payload;
    for (std::size_t i = 0; i < length; ++i) payload += "\xfb\xff\xbf"[i % 3];
    EXPECT_EQ(sealed_size(length), seal(payload, signer).size()) << length;
  }
}

TEST_F(PublishKeys, AnyChangedByteOfPayloadOrSignatureFails) {
  Json original = parse_json_text(testbench::read_file_text(envelope()));
  for (const char* member : {"payload", "signature"}) {
    std::string bytes = base64_decode(original[member].get<std::string>());
    for (size_t at : {size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE(std::string(member) + " byte " + std::to_string(at));
      Json changed = original;
      std::string flipped = bytes;
      flipped[at] ^= 0x01;
      changed[member] = base64_encode(flipped);
      write_file(envelope(), compact_json(changed));
      for (bool builtin : {false, true}) {
        Outcome verified = verify(builtin);
        EXPECT_EQ(verified.code, 1);
        EXPECT_NE(verified.err.find("does not verify"), std::string::npos);
      }
    }
  }
}

TEST_F(PublishKeys, AnotherKeyDoesNotVerify) {
  Outcome other = publish({"keygen", "--out", (dir.path() / "other.pem").string()});
  ASSERT_EQ(other.code, 0);
  Outcome verified =
      publish({"verify", "--public", other.out.substr(0, 64), "--in", envelope().string()});
  EXPECT_EQ(verified.code, 1);
}

TEST_F(PublishKeys, BadInputEndsWithOneLineAndNoCrash) {
  write_file(dir.path() / "not-json", "nope");
  write_file(dir.path() / "no-sig", R"({"payload":"e30="})");
  write_file(dir.path() / "line-break", R"({"payload":"e3\n0=","signature":"AAAA"})");
  write_file(dir.path() / "not-a-key.pem",
             "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  const std::string d = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{"verify", "--public", public_hex, "--in", d + "/missing"}, 1, "cannot read"},
      {{"verify", "--public", public_hex, "--in", d + "/not-json"}, 1, "not JSON"},
      {{"verify", "--public", public_hex, "--in", d + "/no-sig"}, 1, "\"signature\""},
      {{"verify", "--public", public_hex, "--in", d + "/line-break"}, 1, "strict Base64"},
      {{"verify", "--public", "abc", "--in", envelope().string()}, 2, "64 hexadecimal"},
      {{"sign", "--key", d + "/not-a-key.pem", "--in", payload().string(), "--out", d + "/x"},
       1,
       "not an Ed25519 private key"},
      {{"sign", "--key", d + "/missing.pem", "--in", payload().string(), "--out", d + "/x"},
       1,
       "cannot read"},
      {{"sign", "--key", key().string(), "--in", d + "/missing", "--out", d + "/x"},
       1,
       "cannot read"},
      {{"sign", "--key", key().string(), "--in", payload().string(), "--out", d + "/no/dir/x"},
       1,
       "No such file"},
      {{"sign", "--key", key().string()}, 2, "--in is required"},
      {{"verify", "--public"}, 2, "needs a value"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"keygen", "--out", d + "/k", "--force"}, 2, "unknown option --force"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome got = publish(c.args);
    EXPECT_EQ(got.code, c.code);
    EXPECT_NE(got.err.find(c.says), std::string::npos) << got.err;
    EXPECT_EQ(got.err.rfind("pallion-publish: ", 0), 0u) << got.err;
  }
}

}  // namespace
}  // namespace pallion::publish
