#include "engine/loose_member.hpp"

#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/pack_output.hpp"
#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/raw_deflater.hpp"
#include "engine/updater.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// The output has passed the member's length: no later byte can make it
// the member, so the compression stops early.
struct TooLong {};

bool has_member_size(const PreparedMember& member) {
  std::error_code error;
  if (!fs::is_regular_file(member.loose, error)) return false;
  const auto size = fs::file_size(member.loose, error);
  return !error && size == member.size;
}

// Hands the file to `consume` in pieces, with a cancellation test before
// each; false when the file cannot be read to its end.
template <class Consume>
bool read_pieces(const Updater& updater, const fs::path& file, Consume consume) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> piece(PACK_PIECE);
  while (true) {
    updater.check_cancel();
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0) consume(std::string_view(piece.data(), got));
    if (in.bad()) return false;
    if (in.eof()) return true;
  }
}

}  // namespace

bool copy_loose_file(const Updater& updater, const PreparedMember& member, MemberData& data) {
  if (!has_member_size(member)) return false;
  data.restart();
  auto write = [&](std::string_view bytes) {
    data.write(bytes);
    if (data.count() > member.compressed_size) throw TooLong{};
  };
  try {
    if (member.method == 0) {
      if (!read_pieces(updater, member.loose, write)) return false;
    } else {
      RawDeflater deflater(write);
      if (!read_pieces(updater, member.loose, [&](std::string_view p) { deflater.feed(p); }))
        return false;
      deflater.finish();
    }
  } catch (const TooLong&) {
    return false;
  }
  return data.complete();
}

}  // namespace pallion
