/*
 * Builds matching data for the manifest tests: the head and the manifest agree on version,
 * sequence and protocol, and their addresses lie below ORIGIN_BASE. A test can therefore spoil one
 * value to reach one rule. The address callback logs what it is asked and refuses with an
 * UpdateError.
 */
#include "manifest_samples.hpp"

#include "engine/update_error.hpp"

namespace pallion::testing_manifest {

AddressCheck RecordingAddressCheck::check() {
  // The callable holds a pointer to this object, so the object must outlive it and stay in place.
  return [this](const std::string& url) {
    // Logged before the checks, so a refused address is in asked too.
    asked.push_back(url);
    if (!url.starts_with(ORIGIN_BASE)) {
      throw UpdateError("Endereço não autorizado para atualização.");
    }
    if (url.find("/../") != std::string::npos) throw UpdateError("Endereço inválido.");
  };
}

Json sample_head() {
  return Json{{"protocol", 2},
              {"version", "2024-07-b"},
              {"sequence", 42},
              {"manifest", ORIGIN_BASE + "manifests/42.json"}};
}

Json object_row(const std::string& path) {
  return Json{{"path", path},    {"sha256", HASH},
              {"size", 10},      {"object", ORIGIN_BASE + "objects/" + path},
              {"objectSize", 7}, {"method", 8}};
}

Json range_row(const std::string& path, int offset, int length) {
  return Json{{"path", path},     {"sha256", HASH},           {"size", 100},
              {"offset", offset}, {"compressedSize", length}, {"method", 0}};
}

// The range rows cover bytes 0 to 599 and 600 to 999 of the 1000-byte archive.
Json sample_manifest() {
  return Json{
      {"version", "2024-07-b"},
      {"sequence", 42},
      {"protocol", 2},
      {"archive", {{"url", ORIGIN_BASE + "archives/42.zip"}, {"bytes", 1000}, {"sha256", HASH}}},
      {"files", Json::array({object_row("PLXClient.exe"), range_row("_internal/a.dll", 0, 600),
                             range_row("duskwander/b.pak", 600, 400)})}};
}

}  // namespace pallion::testing_manifest
