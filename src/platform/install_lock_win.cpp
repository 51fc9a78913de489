/*
 * Holds an exclusive lock on a file's first byte for as long as its handle stays open. The
 * constructor opens or creates the file, makes sure it has a byte, then locks that byte without
 * waiting.
 */
#include <windows.h>

#include <system_error>

#include "platform/install_lock.hpp"

namespace pallion::platform {

namespace {

HANDLE open_for_lock(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  // Full sharing lets a second holder open the file too, so contention shows up at the lock, as
  // LockHeld, and not here as a sharing violation.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "cannot open " + path.string());
  }
  return file;
}

// A byte-range lock needs a byte in the file.
bool ensure_first_byte(HANDLE file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) return false;
  if (size.QuadPart > 0) return true;
  DWORD written = 0;
  return ::WriteFile(file, "0", 1, &written, nullptr) && written == 1 && ::FlushFileBuffers(file);
}

bool lock_first_byte(HANDLE file) {
  OVERLAPPED at{};
  // The zeroed OVERLAPPED puts the range at offset 0, and the length is 1.
  return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

}  // namespace

LockedFile::LockedFile(const std::filesystem::path& path)
    : handle_(reinterpret_cast<std::intptr_t>(open_for_lock(path))) {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  // A constructor that throws gets no destructor call, so the handle is closed here.
  if (!ensure_first_byte(file) || !lock_first_byte(file)) {
    ::CloseHandle(file);
    throw LockHeld("the lock on " + path.string() + " is held");
  }
}

LockedFile::~LockedFile() {
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace pallion::platform
