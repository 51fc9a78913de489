#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// The bytes the test origin serves for one request: a file of the served
// folder, read piece by piece so that large archives are never held in
// memory whole, or bytes given in full (a scripted body, a gzip form).
//
// A Content is made and read by the one thread that answers the request.
namespace pallion::testbench {

class Content {
 public:
  virtual ~Content() = default;
  virtual std::uint64_t size() const = 0;
  // Up to length bytes from offset; fewer only at the end.
  virtual std::string read(std::uint64_t offset, std::size_t length) const = 0;
};

std::shared_ptr<const Content> file_content(const std::filesystem::path& path);
std::shared_ptr<const Content> text_content(std::string bytes);

// The whole of content as one gzip member (zlib, default level).
std::string gzip_bytes(const Content& content);

}  // namespace pallion::testbench
