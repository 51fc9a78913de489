/*
 * Builds a one-release update feed on disk: the archive's bytes give the manifest its size and
 * hash, and the feed head points to the manifest by URL.
 */
#include "archive_release.hpp"

#include "support/digest.hpp"
#include "support/json_text.hpp"
#include "support/test_files.hpp"

namespace pallion::fixture {

// `archive` is never opened or compared with `files`, so a caller can publish an archive that
// disagrees with its manifest.
void publish_archive_release(const std::filesystem::path& served, const testbench::Origin& origin,
                             const testbench::TestKey& key, const ArchiveFiles& files,
                             const std::string& archive) {
  const std::filesystem::path updates = served / "updates";
  // Must stay the path that ARCHIVE_TARGET names, since the manifest's URL is built from that.
  testbench::write_file_bytes(updates / "archives" / "1-0.zip", archive);
  // An explicit array keeps "files" a list, not null, when `files` is empty.
  Json rows = Json::array();
  // The map yields names in byte order: "PLXClient.exe" comes before "_internal/keep.dat".
  for (const auto& [name, content] : files)
    rows.push_back({{"path", name},
                    {"sha256", sha256_hex(content)},
                    {"size", content.size()},
                    {"offset", 0},
                    {"compressedSize", 0},
                    {"method", 0}});
  const Json manifest = {{"version", "1-0"},
                         {"sequence", 1},
                         {"protocol", 2},
                         {"archive",
                          {{"url", origin.url(ARCHIVE_TARGET)},
                           {"bytes", archive.size()},
                           {"sha256", sha256_hex(archive)}}},
                         {"files", rows}};
  testbench::write_file_bytes(updates / "manifests" / "1-0.json",
                              testbench::sign_envelope(key, compact_json(manifest)));
  // Version and sequence repeat the manifest's, so change them together.
  const Json head = {{"protocol", 2},
                     {"version", "1-0"},
                     {"sequence", 1},
                     {"manifest", origin.url("/updates/manifests/1-0.json")}};
  testbench::write_file_bytes(updates / "launcher" / "latest.json",
                              testbench::sign_envelope(key, compact_json(head)));
}

}  // namespace pallion::fixture
