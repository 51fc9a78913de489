/*
 * Builds a small game and a launcher package in a temporary folder, then drives the real publisher
 * commands over them so tests can inspect or damage the result. The constructor makes the key and
 * the inputs but publishes nothing, so `release` has to run before `audit`, `document` or
 * `row_index` has anything to read. `document` and `sign` are the two halves of planting a fault:
 * one opens a signed payload, the other seals an edited one in its place.
 */
#include "published_origin.hpp"

#include <gtest/gtest.h>

#include "publish/envelope.hpp"
#include "publish/signed_document.hpp"
#include "publish/signing_key.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;
using testbench::write_file_bytes;

PublishedOrigin::PublishedOrigin() {
  // A constructor cannot use the ASSERT macros, which return from the function, so a failed keygen
  // is recorded and the set-up goes on.
  EXPECT_EQ(publish({"keygen", "--out", key().string()}).code, 0);
  write_file_bytes(game() / "PLXClient.exe", "#!/bin/sh\necho client\n");
  write_file_bytes(game() / "client.json", R"({"server_url":"https://127.0.0.1/"})");
  write_file_bytes(game() / "LEIA-ME.txt", std::string(4000, 'l'));
  write_file_bytes(game() / "_internal" / "data" / "noise.bin", testbench::random_bytes(9000, 3));
  const auto members = testbench::sample_members(3, 6000, 1);
  write_file_bytes(game() / "_internal" / "packs" / "resources.dat", testbench::make_pack(members));
  testbench::write_loose_files(game() / "_internal" / "data", members);
  write_file_bytes(launcher_package() / "Pallion.exe", "launcher");
  write_file_bytes(launcher_package() / "_launcher" / "cacert.pem", "bundle");
}

std::string PublishedOrigin::public_hex() const {
  return to_hex(SigningKey::load(key()).raw_public());
}

void PublishedOrigin::release(const std::string& version, int sequence, const std::string& rows) {
  Outcome made =
      publish({"release", "--key", key().string(), "--game", game().string(), "--version", version,
               "--sequence", std::to_string(sequence), "--origin-url", origin_url(), "--out",
               origin().string(), "--rows", rows, "--launcher", launcher_package().string()});
  ASSERT_EQ(made.code, 0) << made.err;
}

Outcome PublishedOrigin::audit(const std::vector<std::string>& extra) const {
  std::vector<std::string> args = {"audit", "--origin", origin().string(), "--public",
                                   public_hex()};
  // The extra options follow the fixed ones.
  args.insert(args.end(), extra.begin(), extra.end());
  return publish(args);
}

Json PublishedOrigin::document(const std::string& name) const {
  return parse_json_text(open_envelope(testbench::read_file_text(origin() / name)).payload);
}

void PublishedOrigin::sign(const std::string& name, const Json& payload) const {
  sign(name, payload, key());
}

void PublishedOrigin::sign(const std::string& name, const Json& payload,
                           const fs::path& signer) const {
  write_signed_document(origin() / name, seal(compact_json(payload), SigningKey::load(signer)));
}

// Swaps the release's address prefix for the origin folder: origin_url() + "launcher/latest.json"
// becomes origin()/launcher/latest.json.
fs::path PublishedOrigin::file_of(const std::string& url) const {
  EXPECT_TRUE(url.starts_with(origin_url())) << url;
  return origin() / url.substr(origin_url().size());
}

std::size_t PublishedOrigin::row_index(const std::string& version, const std::string& path) const {
  const Json files = document("manifests/" + version + ".json")["files"];
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i]["path"] == path) return i;
  // A missing path fails the test without stopping it, and the caller goes on with row 0.
  ADD_FAILURE() << "no row " << path;
  return 0;
}

}  // namespace pallion::publish
