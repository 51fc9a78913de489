#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// SHA-256 as the engine names content: lower-case hexadecimal.
namespace pallion {

// An incremental SHA-256. One instance belongs to one thread at a time.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  void update(const void* data, size_t size);
  // The digest of everything given so far, as lower-case hex. The object may
  // not be updated afterwards.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view bytes);

// Whether `text` names content as the engine does: 64 lower-case hex digits.
bool is_sha256_hex(std::string_view text);

// The hex SHA-256 of a whole file, read in pieces. A file that cannot be read
// fails with the file system's own failure (std::system_error).
std::string digest(const std::filesystem::path& path);

std::string to_hex(std::string_view bytes);

// The bytes of a hex text (either letter case); nothing for an odd length or
// a character that is not a hex digit.
std::optional<std::string> from_hex(std::string_view hex);

}  // namespace pallion
