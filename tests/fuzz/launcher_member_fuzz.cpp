// The launcher archive's member rule: a name that passes must give only
// plain components, so that joining them under the stage folder stays in it.
#include "engine/launcher_unpack.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Names come from the ZIP reader, which cuts them at the first NUL byte.
  auto name = pallion::fuzz::bytes_of(data, size);
  name = name.substr(0, name.find('\0'));
  auto components = pallion::launcher_member_components(name);
  if (!components) return 0;
  if (components->empty()) __builtin_trap();
  std::filesystem::path inside;
  for (const auto& component : *components) {
    if (component.empty() || component == "." || component == ".." ||
        component.find('/') != std::string::npos)
      __builtin_trap();
    inside /= component;
  }
  if (inside.is_absolute() || inside.has_root_name()) __builtin_trap();
  return 0;
}
