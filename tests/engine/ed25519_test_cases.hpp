/*
 * Turns the public Ed25519 vector files into one form of case, and asks OpenSSL for its verdict on
 * a key, signature and message. Each loader reads a JSON file from the vectors folder, decodes the
 * hexadecimal fields to raw bytes and names the case after its source. A missing file or bad
 * hexadecimal throws, so a test cannot pass on an empty or damaged list. The expected verdict
 * comes from the file, while openssl_accepts computes one afresh, so the two can be compared.
 */
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/digest.hpp"
#include "support/json_text.hpp"

// Shared by the Ed25519 tests: the public vector files as one list of cases,
// and OpenSSL's own verdict on a case, the reference every test compares with.
namespace pallion::ed25519_test {

// The loaders fill this by position, so the order of the fields must stay as it is; swapping two
// of the strings would still compile.
struct SignedCase {
  std::string name;                     // file and case, printed when a comparison fails
  std::string key, signature, message;  // raw bytes
  bool expected;                        // the verdict the file records
};

// Throws instead of returning an empty string, so a typing error in a vector is not mistaken for
// empty input.
inline std::string unhex(std::string_view hex) {
  std::optional<std::string> bytes = from_hex(hex);
  if (!bytes) throw std::invalid_argument("bad hex in a test vector: " + std::string(hex));
  return *bytes;
}

inline Json read_vector_file(const std::string& name) {
  // Binary mode keeps the bytes as they are on disk, without line-end translation on Windows.
  std::ifstream in(std::filesystem::path(PALLION_VECTORS_DIR) / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing vector file " + name);
  std::stringstream text;
  text << in.rdbuf();
  return parse_json_text(text.str());
}

inline std::vector<SignedCase> rfc8032_cases() {
  std::vector<SignedCase> cases;
  // The names go with the entries of the file by position, so the file must keep this order and
  // hold no more entries than there are names.
  const char* names[] = {"TEST 1", "TEST 2", "TEST 3", "TEST 1024", "TEST SHA(abc)"};
  int index = 0;
  for (const Json& c : read_vector_file("rfc8032_7_1.json")) {
    cases.push_back({std::string("RFC 8032 ") + names[index++], unhex(c["key"].get<std::string>()),
                     unhex(c["sig"].get<std::string>()), unhex(c["msg"].get<std::string>()),
                     c["valid"].get<bool>()});
  }
  return cases;
}

inline std::vector<SignedCase> wycheproof_cases() {
  std::vector<SignedCase> cases;
  // The parsed file needs a name: looping over a member of a temporary would leave the loop with a
  // dangling reference before C++23.
  const Json file = read_vector_file("wycheproof_ed25519_test.json");
  for (const Json& group : file["testGroups"]) {
    // The key stands once per group and is copied into each of the group's cases.
    const std::string key = unhex(group["publicKey"]["pk"].get<std::string>());
    for (const Json& t : group["tests"]) {
      // Only the word "valid" counts as an expected acceptance; any other result is recorded as a
      // rejection.
      cases.push_back({"Wycheproof tcId " + std::to_string(t["tcId"].get<int>()), key,
                       unhex(t["sig"].get<std::string>()), unhex(t["msg"].get<std::string>()),
                       t["result"].get<std::string>() == "valid"});
    }
  }
  return cases;
}

// The edge cases of "Taming the many EdDSAs", with OpenSSL's recorded verdicts.
inline std::vector<SignedCase> speccheck_cases() {
  std::vector<SignedCase> cases;
  const Json verdicts = read_vector_file("speccheck_openssl_verdicts.json");
  // The list's name becomes part of the case name, which keeps equal index values in the two lists
  // apart.
  for (const char* list : {"cases", "scripts_cases"}) {
    for (const Json& c : verdicts[list]) {
      cases.push_back(
          {std::string("speccheck ") + list + " " + std::to_string(c["index"].get<int>()),
           unhex(c["key"].get<std::string>()), unhex(c["sig"].get<std::string>()),
           unhex(c["msg"].get<std::string>()), c["valid"].get<bool>()});
    }
  }
  return cases;
}

inline std::vector<SignedCase> all_vector_cases() {
  std::vector<SignedCase> all = rfc8032_cases();
  // Elements of an initializer list are const, so the cases are copied into the result, in the
  // order RFC 8032, Wycheproof, speccheck.
  for (auto& list : {wycheproof_cases(), speccheck_cases()})
    all.insert(all.end(), list.begin(), list.end());
  return all;
}

// OpenSSL's Ed25519 verification over a raw key, exactly as the OpenSSL
// backend calls it.
inline bool openssl_accepts(std::string_view key, std::string_view signature,
                            std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(key.data()), key.size()),
      EVP_PKEY_free);
  // OpenSSL gives no key object for a key of the wrong length, and that counts as a rejection, not
  // as an error.
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing. A failure here says nothing
  // about the signature, so it throws instead of returning false.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    throw std::runtime_error("EVP_DigestVerifyInit failed");
  // Only 1 means valid: a mismatch gives 0 and other errors may give negative values, which would
  // read as true without the comparison.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace pallion::ed25519_test
