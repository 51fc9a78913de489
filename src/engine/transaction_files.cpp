/*
 * Names the record files kept in the updater's work folder and reads or copies files. read_pieces
 * is the reader beneath the rest: read_bytes gathers its pieces into one string, which
 * read_utf8_json parses, while atomic_copy passes them on to an atomic write.
 */
#include "engine/transaction_files.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "engine/updater.hpp"
#include "support/durable_file.hpp"

namespace pallion {

std::filesystem::path state_file(const Updater& updater) {
  return updater.work / "installed.json";
}

std::filesystem::path previous_state_file(const Updater& updater) {
  return updater.work / "previous-installed.json";
}

std::filesystem::path journal_file(const Updater& updater) {
  return updater.work / "transaction.json";
}

std::filesystem::path backup_folder(const Updater& updater, std::string_view version) {
  return updater.work / ("backup-" + std::string(version));
}

bool valid_version(std::string_view version) {
  if (version.empty()) return false;
  for (unsigned char c : version) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    // Dots and path separators are refused too, so "1-2" passes and "1.2" does not.
    if (!allowed) return false;
  }
  return true;
}

void read_pieces(const std::filesystem::path& path, const TextSink& sink) {
  // Cleared so that an older failure's code is not reported for this open; EIO stands in if none
  // is set.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::filesystem::filesystem_error(
        "cannot open", path, std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  // The state file of a large release runs to megabytes, and it is read on
  // every run: in pieces, not a character at a time.
  std::array<char, 65536> piece;
  // The last read falls short and fails, yet gcount still holds its bytes: 70000 bytes arrive as
  // 65536, then 4464. An empty file never reaches the sink.
  while (in.read(piece.data(), piece.size()) || in.gcount() > 0)
    sink(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
  if (in.bad()) {
    throw std::filesystem::filesystem_error("cannot read", path,
                                            std::make_error_code(std::errc::io_error));
  }
}

std::string read_bytes(const std::filesystem::path& path) {
  std::string bytes;
  std::error_code unknown;
  // The size only saves reallocations; if asking for it fails, read_pieces still decides whether
  // the file can be read.
  if (const auto size = std::filesystem::file_size(path, unknown); !unknown) bytes.reserve(size);
  read_pieces(path, [&bytes](std::string_view piece) { bytes += piece; });
  return bytes;
}

void atomic_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  atomic_write_pieces(to, [&from](const TextSink& sink) { read_pieces(from, sink); });
}

Json read_utf8_json(const std::filesystem::path& path) {
  return parse_utf8_json(read_bytes(path));
}

}  // namespace pallion
