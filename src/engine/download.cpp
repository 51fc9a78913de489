#include "engine/download.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/connection_pool.hpp"
#include "engine/fetch_objects.hpp"
#include "engine/proxy_failure.hpp"
#include "engine/thread_buffers.hpp"
#include "engine/transfer_pace.hpp"
#include "engine/update_error.hpp"
#include "net/net_error.hpp"
#include "support/c_file.hpp"
#include "support/digest.hpp"

namespace pallion {
namespace {

constexpr const char* UNCONFIRMED = "O servidor não confirmou o trecho solicitado do download.";
constexpr const char* CERTIFICATE = "Não foi possível validar o certificado HTTPS do download.";
constexpr const char* DROPPED =
    "A conexão caiu durante o download. Tente novamente para continuar.";
constexpr int ATTEMPTS = 3;

// The body ended before the range did: the connection broke, whatever the
// framing said.
class BodyEndedEarly : public std::runtime_error {
 public:
  BodyEndedEarly() : std::runtime_error("the response body ended before the range") {}
};

struct Range {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};

// The part file's length, 0 when it does not exist.
std::uint64_t length_of(const std::filesystem::path& target) {
  std::error_code failure;
  auto length = std::filesystem::file_size(target, failure);
  if (!failure) return length;
  if (failure == std::errc::no_such_file_or_directory) return 0;
  throw std::filesystem::filesystem_error("cannot read the part file's length", target, failure);
}

// The part file opened for appending, with the buffer that each body piece
// is read into: the bytes go from the connection straight here and from
// here to the file. Writes are unbuffered, so after any failure the file's
// length counts exactly the bytes that reached it.
class PartFile {
 public:
  PartFile(const std::filesystem::path& path, std::span<char> piece) : path_(path), piece_(piece) {
    errno = 0;
    file_ = open_c_file(path, "ab");
    if (file_ == nullptr) fail();
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  ~PartFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Room for the next piece, at most `wanted` bytes.
  std::span<char> piece(std::uint64_t wanted) {
    return {piece_.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), wanted))};
  }

  // Appends the first `count` bytes of the piece.
  void append(std::size_t count) {
    errno = 0;
    if (std::fwrite(piece_.data(), 1, count, file_) != count) fail();
  }

  // Not forced to storage: no part file is used unchecked. Every caller
  // verifies what it downloaded by size and SHA-256 before using it, and
  // what becomes part of the installation (a staged file, a launcher) is
  // forced where it is written, before a journal names it. A part file that
  // a power cut tore fails that check and is downloaded again; forcing every
  // one as well made each object wait for two commits of the file system.
  void finish() {
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail();
  }

 private:
  [[noreturn]] void fail() const {
    throw std::system_error(errno ? errno : EIO, std::generic_category(), path_.string());
  }

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::span<char> piece_;
};

// A first request may take the whole resource when its length is exactly
// the range's; anything else must be the confirmed range, so that a server
// that ignores Range cannot splice the resource's start onto a resumed file.
bool accepted(const net::HttpConnection& link, std::uint64_t first, std::uint64_t last,
              std::uint64_t size) {
  const int status = link.status();
  if (first == 0 && status == 200) {
    return link.header("Content-Length").value_or("") == std::to_string(size);
  }
  if (status != 206) return false;
  const auto expected = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/";
  return link.header("Content-Range").value_or("").starts_with(expected);
}

void report(Updater& updater, const std::string& label, std::size_t got, std::uint64_t done,
            std::uint64_t size) {
  std::optional<RowCount> parallel;
  std::int64_t downloaded = 0;
  {
    std::lock_guard guard(updater.lock);
    downloaded = updater.downloaded += static_cast<std::int64_t>(got);
    parallel = updater.parallel;
  }
  if (parallel) {
    updater.progress(parallel_label(*parallel), downloaded, updater.total_bytes.load());
  } else {
    updater.progress(label, static_cast<std::int64_t>(done), static_cast<std::int64_t>(size));
  }
}

// One read into `room`, no larger than the rate limit grants.
std::size_t read_piece(Updater& updater, net::HttpConnection& link, std::span<char> room) {
  if (!updater.rate_limit) return link.read_some(room);
  const RateGrant grant = updater.rate_limit->acquire(room.size(), *updater.cancel);
  std::size_t got = 0;
  try {
    got = link.read_some(room.first(grant.bytes));
  } catch (...) {
    updater.rate_limit->refund(grant, grant.bytes);
    throw;
  }
  updater.rate_limit->refund(grant, grant.bytes - got);
  return got;
}

// Sends the ranged request and appends the body to the part file.
void transfer(Updater& updater, net::HttpConnection& link, const std::string& request_target,
              Range range, std::uint64_t& done, const std::filesystem::path& target,
              const std::string& label) {
  const std::uint64_t first = range.start + done;
  const std::uint64_t last = range.start + range.size - 1;
  // A body that stays below the minimum rate ends like a dropped
  // connection, so the next attempt resumes where this one stopped.
  TransferPace pace(updater.limits, std::chrono::steady_clock::now());
  link.set_deadline(pace.deadline());
  link.request("GET", request_target,
               {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last)},
                {"Accept-Encoding", "identity"}});
  if (!accepted(link, first, last, range.size)) throw UpdateError(UNCONFIRMED);

  PartFile file(target, room_in(thread_buffers(updater).download, DOWNLOAD_PIECE));
  while (done < range.size) {
    updater.check_cancel();
    const std::size_t got = read_piece(updater, link, file.piece(range.size - done));
    if (got == 0) throw BodyEndedEarly();
    file.append(got);
    done += got;
    pace.received(got, std::chrono::steady_clock::now());
    link.set_deadline(pace.deadline());
    report(updater, label, got, done, range.size);
  }
  file.finish();
}

// One attempt. On success the range is complete and the connection is back
// in the pool when it can carry another request.
void attempt(Updater& updater, const std::string& url, Range range, std::uint64_t& done,
             const std::filesystem::path& target, const std::string& label) {
  updater.check_cancel();
  const OriginAddress address = updater.address(url);
  auto link = take_idle(updater, address);
  if (!link) link = updater.connect(address);
  try {
    transfer(updater, *link, address.target, range, done, target, label);
  } catch (...) {
    link->close();
    throw;
  }
  keep_idle(updater, address, std::move(link));
}

}  // namespace

void download(Updater& updater, const std::string& url, std::uint64_t start, std::uint64_t size,
              const std::filesystem::path& target, const std::string& label) {
  updater.check_cancel();
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::uint64_t done = length_of(target);
  if (done > size) {
    std::filesystem::remove(target);
    done = 0;
  }
  const Range range{start, size};
  bool proxy_down = false;
  for (int number = 0;; ++number) {
    if (done == size) return;
    try {
      attempt(updater, url, range, done, target, label);
      return;
    } catch (const net::CertificateError&) {
      throw UpdateError(CERTIFICATE);
    } catch (const net::ProxyRefused& refusal) {
      throw UpdateError(proxy_refused_message(refusal));
    } catch (const net::ProxyUnreachable&) {
      proxy_down = true;
    } catch (const net::NetworkError&) {
      proxy_down = false;
    } catch (const BodyEndedEarly&) {
      proxy_down = false;
    } catch (const std::system_error&) {
      // A failed write of the part file: the next attempt resumes
      // from whatever reached it.
      proxy_down = false;
    }
    done = length_of(target);
    if (number == ATTEMPTS - 1) {
      // A cancel that came while the failed read waited is the player's,
      // not the connection's; earlier attempts see it as the next begins.
      updater.check_cancel();
      throw UpdateError(proxy_down ? PROXY_UNREACHABLE : DROPPED);
    }
  }
}

void download_checked(Updater& updater, const std::string& url, std::uint64_t start,
                      std::uint64_t size, const std::filesystem::path& target,
                      const std::string& label, const std::function<void()>& check) {
  const bool resumed = size > 0 && length_of(target) > 0;
  download(updater, url, start, size, target, label);
  if (!resumed) return check();
  try {
    check();
  } catch (const Cancelled&) {
    throw;
  } catch (const UpdateError&) {
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    download(updater, url, start, size, target, label);
    check();
  }
}

void download_verified(Updater& updater, const std::string& url, std::uint64_t start,
                       std::uint64_t size, const std::filesystem::path& target,
                       const std::string& label, const std::string& sha256, const char* failure) {
  download_checked(updater, url, start, size, target, label, [&] {
    if (digest(target) == sha256) return;
    std::filesystem::remove(target);
    throw UpdateError(failure);
  });
}

}  // namespace pallion
