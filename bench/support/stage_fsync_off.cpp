// Preloaded into the launcher by the staged-forcing benchmark: fsync and
// fdatasync of files in an update's stage folder return at once, every
// other one reaches the file system. The same launcher binary then runs with
// and without the forcing of its staged files, and the difference is what
// that forcing costs. Never part of a package.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool in_a_stage_folder(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  return std::strstr(path, "/.kvx-update/stage-") != nullptr;
}

using SyncCall = int (*)(int);

int forward(const char* name, int fd) {
  auto real = reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name));
  return real ? real(fd) : -1;
}

}  // namespace

extern "C" int fsync(int fd) {
  return in_a_stage_folder(fd) ? 0 : forward("fsync", fd);
}

extern "C" int fdatasync(int fd) {
  return in_a_stage_folder(fd) ? 0 : forward("fdatasync", fd);
}
