// Run by CMake while it configures the build (cmake/PallionReleaseKeyGuard.cmake):
// exits 0 when every argument, a release key in hex, may sign releases,
// else prints why the first refused key may not and exits 1. It is compiled
// from the verifier's own decoding code, so the guard and the launcher can
// never read a key differently.
#include <cstdio>

#include "engine/ed25519_release_key.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: release_key_check HEX...\n", stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const auto problem = pallion::ed25519::release_key_problem(argv[i]);
    if (problem) {
      std::printf("The release key %s is refused: %s\n", argv[i], problem->c_str());
      return 1;
    }
  }
  return 0;
}
