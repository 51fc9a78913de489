/*
 * Decodes what a release offers for download and compares it with the manifest rows. audit_content
 * first takes the rows with an object of their own, then the archive as a whole, then the byte
 * ranges of the remaining rows, and finally the archive's member for every row, including those
 * with objects. Objects and ranges share judge(), while members are read through the ZIP directory
 * and compared separately. A fault in one row is reported and the next row is still checked.
 */
#include "publish/audit_rows.hpp"

#include <set>

#include "engine/layout.hpp"
#include "engine/verification_messages.hpp"
#include "publish/content_check.hpp"
#include "support/digest.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

std::string bytes_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Compares what a download decodes to with its row, as `unpack` does.
void judge(AuditContext& audit, const std::string& where, const AuditedRow& audited,
           const Decoded& decoded) {
  // The order of the tests picks the message. For a row of 100 bytes, a stream that decodes to 120
  // is of the wrong size, while one that decodes to 80, or to 100 with another hash, is
  // unverified. The right bytes without an end of stream are refused too.
  const ReleaseRow& row = audited.row;
  const std::string what = row_name(audited.index, row.path);
  if (decoded.malformed) {
    audit.report.refused(where,
                         what + ": the deflate stream is malformed (" + *decoded.malformed + ")",
                         RECEIVED_CORRUPT);
  } else if (decoded.size > row.size) {
    audit.report.refused(where, what + ": decodes to more than the row's " + bytes_text(row.size),
                         RECEIVED_WRONG_SIZE);
  } else if (decoded.size != row.size || decoded.sha256 != row.sha256 || !decoded.ended) {
    audit.report.refused(where,
                         what + ": decodes to " + bytes_text(decoded.size) + " with SHA-256 " +
                             decoded.sha256 + (decoded.ended ? "" : " and no end of stream") +
                             ", the row says " + bytes_text(row.size) + " with " + row.sha256,
                         RECEIVED_UNVERIFIED);
  }
}

// Each object file once, however many rows share it.
void audit_object(AuditContext& audit, const AuditedRow& audited, std::set<std::string>& checked) {
  const ReleaseRow& row = audited.row;
  // Holds all the row values that the verdict depends on: rows that agree in them share one check,
  // while a row that names the same object with another hash or size is judged on its own.
  const std::string key = *row.object + " " + row.sha256 + " " + std::to_string(row.method) + " " +
                          std::to_string(row.size) + " " + std::to_string(row.object_size);
  // Entered before the checks, so a faulty object is reported once, under the first row that names
  // it.
  if (!checked.insert(key).second) return;
  const std::string what = row_name(audited.index, row.path);
  const auto file = served_file(audit, what, *row.object, NOT_SERVED);
  if (!file) return;
  const std::string where = audit.files.name(*file);
  const std::uint64_t length = fs::file_size(*file);
  const std::string sizes = what + ": the file holds " + bytes_text(length) +
                            ", the row's \"objectSize\" says " + bytes_text(row.object_size);
  // Too short a file cannot supply the announced bytes, so decoding it would only repeat the
  // fault.
  if (length < row.object_size) {
    audit.report.refused(where, sizes, NOT_SERVED);
    return;
  }
  // Launchers ask for the announced bytes only; the rest is never read.
  if (length > row.object_size) audit.report.problem(where, sizes);
  judge(audit, where, audited, decode_range(*file, 0, row.object_size, row.method, row.size));
}

void audit_range(AuditContext& audit, const AuditedRow& audited, const fs::path& archive,
                 std::uint64_t archive_size) {
  const ReleaseRow& row = audited.row;
  const std::string where = audit.files.name(archive);
  // Written as a subtraction because offset plus size could wrap round. With an archive of 1000
  // bytes, offset 900 and size 200 fail since 200 > 100, and an offset of 1001 fails before the
  // subtraction is made.
  if (row.offset > archive_size || row.compressed_size > archive_size - row.offset) {
    audit.report.refused(where,
                         row_name(audited.index, row.path) + ": its range ends past the " +
                             bytes_text(archive_size) + " of the archive",
                         NOT_SERVED);
    return;
  }
  judge(audit, where, audited,
        decode_range(archive, row.offset, row.compressed_size, row.method, row.size));
}

// A first install unpacks every row from the archive's member of that name.
void audit_members(AuditContext& audit, const std::vector<AuditedRow>& rows,
                   const fs::path& archive) {
  const std::string where = audit.files.name(archive);
  // Optional because opening may throw, yet the reader has to outlive the try block.
  std::optional<ZipReader> reader;
  try {
    reader.emplace(archive);
  } catch (const ZipError& e) {
    audit.report.refused(where, std::string("is not a readable ZIP archive: ") + e.what(), GENERIC);
    return;
  }
  for (const AuditedRow& audited : rows) {
    const ReleaseRow& row = audited.row;
    const std::string what = row_name(audited.index, row.path);
    // Row paths are relative to the game, while members carry the layout's prefix, so the two are
    // joined for the lookup.
    const ZipEntry* entry = reader->find(DESKTOP.archive_prefix() + row.path);
    if (entry == nullptr) {
      audit.report.refused(
          where, what + ": the archive has no member " + DESKTOP.archive_prefix() + row.path,
          GENERIC);
      continue;
    }
    // Size and hash build up piece by piece, so a large member is never held whole in memory.
    std::uint64_t count = 0;
    Sha256 hash;
    try {
      reader->read(*entry, [&](std::string_view piece) {
        count += piece.size();
        hash.update(piece);
      });
    } catch (const ZipError& e) {
      audit.report.refused(where, what + ": its member cannot be read: " + e.what(), GENERIC);
      continue;
    }
    const std::string sha = hash.hex();
    // Tested before the hash, since too many bytes have a message of their own; too few fall to
    // the next branch with a wrong hash.
    if (count > row.size) {
      audit.report.refused(where,
                           what + ": its member holds more than the row's " + bytes_text(row.size),
                           MEMBER_WRONG_SIZE);
    } else if (count != row.size || sha != row.sha256) {
      audit.report.refused(where,
                           what + ": its member holds " + bytes_text(count) + " with SHA-256 " +
                               sha + ", the row says " + bytes_text(row.size) + " with " +
                               row.sha256,
                           MEMBER_CORRUPT);
    }
  }
}

}  // namespace

ContentCounts audit_content(AuditContext& audit, const std::vector<AuditedRow>& rows,
                            const std::optional<ReleaseArchive>& archive) {
  ContentCounts counts;
  std::set<std::string> objects;
  for (const AuditedRow& audited : rows)
    if (audited.row.is_object()) audit_object(audit, audited, objects);
  // Each entry in the set stands for one object check, so rows that share an object add 1 between
  // them.
  counts.objects = objects.size();
  if (!archive) return counts;

  const auto file = served_file(audit, "the manifest's archive", archive->url, NOT_SERVED);
  if (!file) return counts;
  counts.archive = true;
  const std::string where = audit.files.name(*file);
  const std::uint64_t size = fs::file_size(*file);
  // A wrong size already rules out the announced hash, so the digest is computed only when the
  // sizes agree. Neither fault ends the audit: the ranges and members below still show which rows
  // are affected.
  if (size != archive->bytes) {
    audit.report.refused(
        where, "holds " + bytes_text(size) + ", the manifest says " + bytes_text(archive->bytes),
        size < archive->bytes ? NOT_SERVED : ARCHIVE_UNVERIFIED);
  } else if (const std::string sha = digest(*file); sha != archive->sha256) {
    audit.report.refused(where, "has the SHA-256 " + sha + ", the manifest says " + archive->sha256,
                         ARCHIVE_UNVERIFIED);
  }
  for (const AuditedRow& audited : rows) {
    if (audited.row.is_object()) continue;
    ++counts.ranges;
    // Takes the archive's real size, not the announced one, so that a range is held against the
    // bytes that are there.
    audit_range(audit, audited, *file, size);
  }
  audit_members(audit, rows, *file);
  return counts;
}

}  // namespace pallion::publish
