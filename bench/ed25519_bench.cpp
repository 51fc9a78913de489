// Time per verification of one valid Ed25519 signature over a 32 KiB
// document: OpenSSL's verifier and the self-contained one side by side, then
// their ratio (the self-contained verifier is meant to stay within 2x, and
// must stay within 3x).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/ed25519_verify.hpp"

namespace {

struct Fixture {
  std::string key, signature, document;
};

template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

Fixture make_fixture() {
  Fixture f;
  f.document.resize(32 * 1024);
  for (std::size_t i = 0; i < f.document.size(); ++i)
    f.document[i] = static_cast<char>((i * 131 + 7) & 0xff);
  Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> kctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw_pkey = nullptr;
  if (!kctx || EVP_PKEY_keygen_init(kctx.get()) != 1 || EVP_PKEY_keygen(kctx.get(), &raw_pkey) != 1)
    throw std::runtime_error("Ed25519 key generation failed");
  Owned<EVP_PKEY, EVP_PKEY_free> pkey(raw_pkey);
  f.key.resize(32);
  std::size_t key_size = 32;
  f.signature.resize(64);
  std::size_t signature_size = 64;
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  if (EVP_PKEY_get_raw_public_key(pkey.get(), reinterpret_cast<unsigned char*>(f.key.data()),
                                  &key_size) != 1 ||
      EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(f.signature.data()),
                     &signature_size, reinterpret_cast<const unsigned char*>(f.document.data()),
                     f.document.size()) != 1)
    throw std::runtime_error("Ed25519 signing failed");
  return f;
}

const Fixture& fixture() {
  static const Fixture f = make_fixture();
  return f;
}

// As the OpenSSL backend verifies: a key made once, a context per call.
void BM_OpenSslVerify(benchmark::State& state) {
  const Fixture& f = fixture();
  Owned<EVP_PKEY, EVP_PKEY_free> pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(f.key.data()), 32));
  for (auto _ : state) {
    Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(f.signature.data()), 64,
                         reinterpret_cast<const unsigned char*>(f.document.data()),
                         f.document.size()) != 1)
      state.SkipWithError("OpenSSL rejected the signature");
  }
}
BENCHMARK(BM_OpenSslVerify);

void BM_BuiltinVerify(benchmark::State& state) {
  const Fixture& f = fixture();
  const pallion::PublicKey key(f.key);
  for (auto _ : state) key.verify(f.signature, f.document);
}
BENCHMARK(BM_BuiltinVerify);

// Keeps each benchmark's CPU time per iteration so that the ratio can be
// printed; CPU time, because other work on a shared machine inflates wall time
// unevenly between the two runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.seconds_;
  if (t.count("BM_OpenSslVerify") && t.count("BM_BuiltinVerify")) {
    std::printf(
        "32 KiB document, CPU time per verification: OpenSSL %.1f us, self-contained %.1f us,"
        " ratio %.2f (goal <= 2, limit 3)\n",
        t.at("BM_OpenSslVerify") / 1000.0, t.at("BM_BuiltinVerify") / 1000.0,
        t.at("BM_BuiltinVerify") / t.at("BM_OpenSslVerify"));
  }
  benchmark::Shutdown();
  return 0;
}
