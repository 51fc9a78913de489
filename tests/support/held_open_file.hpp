#pragma once

#include <filesystem>

// A file held open the way a running game holds its files on Windows: no
// other program may rename or delete it until it is closed. Closed on
// destruction. POSIX systems let a rename through whatever holds the file,
// so there held() is false and the test skips.
namespace pallion::testbench {

class HeldOpenFile {
 public:
  explicit HeldOpenFile(const std::filesystem::path& file);
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;

  bool held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace pallion::testbench
