#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// How a signed document reaches the origin folder: whole or not at all, so
// that a player fetching while a release is being published sees the old
// document or the new one, and with a gzip copy beside it ("NAME.gz"). Static
// hosts that serve precompressed files (nginx's gzip_static, most CDNs) send
// that copy to launchers, which always accept gzip: manifests and recipes,
// which repeat long digests and addresses, shrink to a fraction.
namespace pallion::publish {

// Writes `envelope` to `target`, then its gzip copy; creates the folder.
// Every writer of a document goes through here, so that the copy never
// falls behind the document it stands for.
void write_signed_document(const std::filesystem::path& target, std::string_view envelope);

// For an envelope just written to `target` by a writer that makes no copy of
// its own (`sign`, whose output may be anywhere): a copy already beside it
// is rewritten, so that it never keeps the document this one replaced; none
// is made where there was none.
void keep_gzip_copy_in_step(const std::filesystem::path& target, std::string_view envelope);

// The name of `document`'s gzip copy.
std::filesystem::path gzip_copy_of(const std::filesystem::path& document);

// Deterministic gzip (no name, no time), at the strongest level: documents
// are written once and fetched by every player.
std::string gzip_bytes(std::string_view bytes);

}  // namespace pallion::publish
