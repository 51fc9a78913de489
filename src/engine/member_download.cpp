/*
 * Gets a pack member's stored bytes into a cache file and copies them from there into the pack
 * being rebuilt. fetch_member reuses a complete file whose digest matches and otherwise leaves the
 * rest to download_verified; copy_cache_file checks no digest itself, so it relies on fetch_member
 * having run first.
 */
#include "engine/member_download.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/download.hpp"
#include "engine/pack_output.hpp"
#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/update_error.hpp"
#include "engine/verification_messages.hpp"
#include "support/digest.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// Whether a cache file left by an earlier run already holds the member.
// One of the right length but with other bytes cannot be resumed: it is
// deleted so that the download starts over.
bool cached(const fs::path& cache, const PreparedMember& member) {
  std::error_code error;
  // A file of another length is left alone: 400 bytes of a 1000-byte member stay for the download
  // to resume.
  if (!fs::is_regular_file(cache, error) || fs::file_size(cache) != member.compressed_size)
    return false;
  if (digest(cache) == member.compressed_sha256) return true;
  fs::remove(cache);
  return false;
}

}  // namespace

fs::path fetch_member(Updater& updater, const std::string& url, const PreparedMember& member,
                      const std::string& label) {
  const fs::path cache = member_cache_file(updater.work, member.compressed_sha256);
  if (cached(cache, member)) return cache;
  // A missing file for an empty member is created here, so it already has its full length of 0
  // when download_verified runs.
  if (member.compressed_size == 0 && !fs::exists(cache)) {
    fs::create_directories(cache.parent_path());
    std::ofstream(cache, std::ios::binary);
  }
  download_verified(updater, url, member.offset, member.compressed_size, cache, label,
                    member.compressed_sha256, RESOURCE_UNVERIFIED);
  return cache;
}

void copy_cache_file(const Updater& updater, const fs::path& cache, MemberData& data) {
  std::ifstream in(cache, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : EIO, std::generic_category(), cache.string());
  std::vector<char> piece(PACK_PIECE);
  // The last read usually comes up short and sets the fail bit, but its bytes are written before
  // this test ends the loop.
  while (in) {
    updater.check_cancel();
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0) data.write(std::string_view(piece.data(), got));
  }
  // End of file also ends the loop, so only the bad bit marks a real read error.
  if (in.bad()) throw std::system_error(EIO, std::generic_category(), cache.string());
}

}  // namespace pallion
