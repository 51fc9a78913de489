#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "publish_outcome.hpp"
#include "support/json_text.hpp"
#include "support/temp_folder.hpp"

// A small game published with the real publisher into an origin folder, for
// the audit's tests: the client, data files that deflate and one that does
// not, a resource pack of three members beside its loose files, and a
// launcher package. Documents can be changed and signed again with the
// release key, or with another, to plant a fault.
namespace pallion::publish {

class PublishedOrigin {
 public:
  PublishedOrigin();

  std::filesystem::path game() const { return dir_.path() / "game"; }
  std::filesystem::path origin() const { return dir_.path() / "origin"; }
  std::filesystem::path key() const { return dir_.path() / "release.pem"; }
  std::filesystem::path launcher_package() const { return dir_.path() / "dist"; }
  std::string origin_url() const { return "https://o.example/updates/"; }
  // The release key's public half, as --public takes it.
  std::string public_hex() const;

  // pallion-publish release of the game folder; rows "objects", "ranges" or
  // "mixed"; the head announces the launcher package.
  void release(const std::string& version, int sequence, const std::string& rows = "mixed");
  // pallion-publish audit of the origin folder with the given extra options.
  Outcome audit(const std::vector<std::string>& extra = {}) const;

  // The payload of a signed document of the origin folder.
  Json document(const std::string& name) const;
  // Replaces it, and its gzip copy, with `payload` signed with the release
  // key or `key`, as the publisher writes documents.
  void sign(const std::string& name, const Json& payload) const;
  void sign(const std::string& name, const Json& payload, const std::filesystem::path& key) const;
  // The origin file an address of the release names.
  std::filesystem::path file_of(const std::string& url) const;
  // The index of the manifest row with this path.
  std::size_t row_index(const std::string& version, const std::string& path) const;

 private:
  TempFolder dir_;
};

}  // namespace pallion::publish
