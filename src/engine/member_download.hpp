#pragma once

#include <filesystem>
#include <string>

// The third source of a pack member's data: its byte range of the published
// pack, downloaded into the member's cache file in the work folder. The
// cache file is a part file: it outlives a failed or cancelled rebuild and
// the next one resumes it; members with the same stored data share it. Runs
// on the update run's worker thread.
namespace pallion {

class MemberData;
class Updater;
struct PreparedMember;

// Brings the member's stored data into its cache file and gives the file's
// path once its digest is the member's. A complete cache file with the
// wrong digest is deleted first and fetched again; an empty member needs no
// request. Throws the download's UpdateError (or Cancelled), and "O recurso
// recebido falhou na verificação. Tente novamente." after deleting a
// downloaded file whose digest is wrong.
std::filesystem::path fetch_member(Updater& updater, const std::string& url,
                                   const PreparedMember& member, const std::string& label);

// Copies the verified cache file into `data`.
void copy_cache_file(const Updater& updater, const std::filesystem::path& cache, MemberData& data);

}  // namespace pallion
