#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

// Ed25519 signing for tests, with OpenSSL directly, so that tests of the
// engine's verification do not lean on the code they test.
//
// Any thread may call these; a key is immutable once made.
namespace pallion::testbench {

struct TestKey {
  std::shared_ptr<evp_pkey_st> pkey;
};

// A fresh random key pair.
TestKey make_key();

// The 32 raw bytes of the public half, as the Updater's `key` option takes.
std::string raw_public_key(const TestKey& key);

// The 64-byte Ed25519 signature of `data`.
std::string sign(const TestKey& key, std::string_view data);

// The signed envelope {"payload": Base64, "signature": Base64} as JSON bytes.
std::string sign_envelope(const TestKey& key, std::string_view payload);

}  // namespace pallion::testbench
