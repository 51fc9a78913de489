/*
 * Prepares a private copy of the package and points this process's environment at it, which
 * children started later inherit.
 */
#include "packaged_launcher.hpp"

#include <cstdlib>
#include <fstream>

#include "support/origin.hpp"
#include "support/test_files.hpp"

namespace pallion::bench {

namespace fs = std::filesystem;

fs::path test_launcher_copy(const fs::path& package, const fs::path& folder) {
  const fs::path copy = folder / "package";
  fs::copy(package, copy, fs::copy_options::recursive);
  // Appending keeps the existing certificates; the newline guards against a last line left
  // unterminated.
  std::ofstream(copy / "_launcher" / "cacert.pem", std::ios::app)
      << "\n"
      << testbench::read_file_text(testbench::Certificates::shared().ca_pem);
  ::setenv("LOCALAPPDATA", (folder / "appdata").c_str(), 1);
  return copy / "Pallion.exe";
}

}  // namespace pallion::bench
