#pragma once

#include <filesystem>

namespace pallion {

// A fresh folder for one test, removed with everything in it when the object
// goes out of scope (links inside are removed, never followed).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pallion
