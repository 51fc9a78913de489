#pragma once

#include <string>
#include <vector>

#include "engine/release_manifest.hpp"

// A small well-formed feed head and manifest, and the rows they are made
// of, for the tests of the manifest's checks and of its readers.
namespace pallion::testing_manifest {

inline const std::string HASH(64, 'a');
inline const std::string ORIGIN_BASE = "https://origin.test/updates/";

// Stands in for the Updater's address rules, whose own tests live with the
// Updater; here it only has to refuse the way they do and record what the
// checks asked about.
struct RecordingAddressCheck {
  std::vector<std::string> asked;
  AddressCheck check();
};

Json sample_head();
Json object_row(const std::string& path);
Json range_row(const std::string& path, int offset, int length);
// A well-formed manifest for sample_head(): one object row for the game
// client and two range rows that end exactly at the archive's last byte.
Json sample_manifest();

}  // namespace pallion::testing_manifest
