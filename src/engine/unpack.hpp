#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

// Turning a downloaded object, or a byte range of the release archive, into
// a verified staged file. The content streams through in pieces with an
// inflater whose output is bounded by the row's declared size, so neither
// the object nor the content is ever held whole and a hostile stream that
// inflates past its size stops after at most one byte too many.
//
// Threads: any thread may unpack, one row per call; calls for different
// rows share nothing but the Updater's cancel flag.
namespace pallion {

inline constexpr std::size_t UNPACK_PIECE = 65536;

// The raw deflate stream is malformed: zlib's own stream error. Callers turn
// it into the corrupt-file message after deleting the raw file and the
// temporary file (`unpack_received` does both).
class DeflateStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A raw-deflate inflater (no zlib or gzip wrapper, 32 KiB window) that
// produces at most a given number of bytes per input piece. Owned by one
// thread.
class RawInflater {
 public:
  using Sink = std::function<void(const char* bytes, std::size_t count)>;

  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Inflates `input`, handing the output to `sink` in chunks and stopping
  // once `bound` bytes came out. Returns whether input is left that the
  // bound kept from being consumed. Input after the stream's end is ignored.
  // Throws DeflateStreamError for a malformed stream.
  bool inflate(std::span<const char> input, std::uint64_t bound, const Sink& sink);

  // Whether the final block has been decoded.
  bool ended() const { return ended_; }

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool ended_ = false;
};

// Where a staged row is written before its rename: the row's digest with
// ".tmp" appended, in the stage folder's own top level. The layout puts no
// release file there but its few named ones, so this can be no staged
// file's name, as the name beside the target with ".tmp" appended can be
// (a release may hold "a.dat" and "a.dat.tmp"). No two writers of a run
// share a digest: the parallel fetch writes each digest once, and the
// serial phase after it stages one row at a time.
std::filesystem::path temporary_path(const std::filesystem::path& stage, const ReleaseRow& row);

// Decodes `raw` by the row's method into `temporary`, checks it against the
// row's size and sha256, and renames it into `target`. Throws UpdateError
// "Tamanho incorreto no arquivo recebido." as soon as the content passes its
// size, "O arquivo recebido falhou na verificação. Tente novamente." when
// its length, digest or end of stream is wrong at the end (both delete
// `raw` and the temporary file), DeflateStreamError for a malformed stream
// (deleting nothing), Cancelled between pieces.
void unpack(const Updater& updater, const ReleaseRow& row, const std::filesystem::path& raw,
            const std::filesystem::path& target, const std::filesystem::path& temporary);

// `unpack`, with a malformed stream turned into "O arquivo recebido está
// corrompido. Tente novamente." after `raw` and the temporary file are
// deleted, so that the next run downloads the object again.
void unpack_received(const Updater& updater, const ReleaseRow& row,
                     const std::filesystem::path& raw, const std::filesystem::path& target,
                     const std::filesystem::path& temporary);

}  // namespace pallion
