/*
 * Extracts a launcher archive one member at a time, judging each name just before its file is
 * written. For each entry, unpack_launcher has launcher_member_components split and check the
 * name, then joins the parts below the stage and hands the target to write_member. A refused
 * member ends the loop with earlier members already on disk, so the caller has to discard the
 * stage after a failure.
 */
#include "engine/launcher_unpack.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "engine/engine_constants.hpp"
#include "engine/update_error.hpp"
#include "platform/file_name_order.hpp"
#include "support/zip_reader.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr const char* UNEXPECTED = "Arquivo inesperado no launcher recebido.";

// "_launcher//./a.dll" gives {"_launcher", "a.dll"}; ".." is kept, so the caller has to refuse it.
std::vector<std::string> split_components(std::string_view name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

void write_member(ZipReader& archive, const ZipEntry& entry, const fs::path& target) {
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), target.string());
  archive.read(entry, [&](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!out)
      throw std::system_error(errno ? errno : EIO, std::generic_category(), target.string());
  });
  // Closing flushes what is still buffered, so a full disk may show only here.
  out.close();
  if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), target.string());
}

}  // namespace

std::optional<std::vector<std::string>> launcher_member_components(std::string_view name) {
  if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos ||
      name.starts_with('/'))
    return std::nullopt;
  std::vector<std::string> parts = split_components(name);
  for (const std::string& part : parts)
    if (part == "..") return std::nullopt;
  // This compares the whole name, not the parts: "./" before the executable's name is refused
  // although its parts would match. A bare "_launcher" fails the next test, having one part.
  if (name == LAUNCHER) return parts;
  if (parts.size() >= 2 && parts.front() == "_launcher") return parts;
  return std::nullopt;
}

void unpack_launcher(const fs::path& archive_path, const fs::path& stage) {
  ZipReader archive(archive_path);
  for (const ZipEntry& entry : archive.entries()) {
    std::string name = platform::archive_name_separators(entry.name);
    if (name.ends_with('/')) continue;
    auto parts = launcher_member_components(name);
    // A link entry would be written as a plain file holding its target, but
    // a launcher is never published with one: such an archive is not ours.
    if (!parts || entry.is_symlink()) throw UpdateError(UNEXPECTED);
    fs::path target = stage;
    // The char8_t string makes the path read the bytes as UTF-8 instead of the system's narrow
    // encoding.
    for (const std::string& part : *parts) target /= std::u8string(part.begin(), part.end());
    write_member(archive, entry, target);
  }
}

}  // namespace pallion
