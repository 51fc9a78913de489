/*
 * Wraps OpenSSL's digest context in a movable object, and builds on it the hashing of a string or
 * a file in one call, beside conversions between bytes and hex. The calls have an order:
 * construction starts the context, update feeds it any number of times, and hex finishes it.
 */
#include "support/digest.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "support/c_file.hpp"

namespace pallion {

// Frees the context even when the Sha256 constructor throws after making it, since state_ is fully
// built by then.
struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}
Sha256::~Sha256() = default;
// Moving leaves the source without a State, so it may only be destroyed or assigned to.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, size_t size) {
  // An empty piece is skipped, so a null pointer with size 0 never reaches OpenSSL.
  if (size && EVP_DigestUpdate(state_->ctx, data, size) != 1)
    throw std::runtime_error("SHA-256 update failed");
}

void Sha256::update(std::string_view bytes) {
  update(bytes.data(), bytes.size());
}

std::string Sha256::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->ctx, out, &size) != 1)
    throw std::runtime_error("SHA-256 final failed");
  return to_hex(std::string_view(reinterpret_cast<const char*>(out), size));
}

bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taken as unsigned, so that a byte from 0x80 up shifts to an index of 8 to 15, not to a
  // negative one.
  for (unsigned char c : bytes) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "4f" gives 4 << 4 | 15, the byte 0x4F.
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.hex();
}

std::string digest(const std::filesystem::path& path) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_c_file(path, "rb"), &std::fclose);
  if (!file) throw std::system_error(errno, std::generic_category(), path.string());
  Sha256 h;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    h.update(buffer.data(), n);
    // A short count means the end or an error, and ferror tells which. A file of exactly 65536
    // bytes takes a second read, which gives 0.
    if (n < buffer.size()) {
      if (std::ferror(file.get()))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), path.string());
      break;
    }
  }
  return h.hex();
}

}  // namespace pallion
