// The name rules of both layouts and the path rules under a fixed root: a
// name that passes must give a path inside the root.
#include <exception>

#include "engine/layout.hpp"
#include "engine/name_rules.hpp"
#include "engine/path_rules.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = pallion::fuzz::bytes_of(data, size);
  static const auto root = pallion::fuzz::scratch() / "root";
  for (const pallion::Layout* layout : {&pallion::DESKTOP, &pallion::ANDROID}) {
    try {
      (void)pallion::relative(name, *layout);
    } catch (const std::exception&) {
      continue;
    }
    std::filesystem::path path;
    try {
      path = pallion::safe_path(root, name, *layout);
    } catch (const std::exception&) {
      __builtin_trap();  // the path rules refused a name the name rules passed
    }
    auto inside = path.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") __builtin_trap();
  }
  return 0;
}
