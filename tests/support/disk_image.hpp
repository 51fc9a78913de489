#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A real file system in an image file, loop-mounted for one test: ext4, to
// cut it off as a power loss does, or NTFS through lowntfs-3g with
// "ignore_case", which treats names as Windows does ("Abc" is found as
// "abc"). Mounting needs root; `unavailable` says why a machine cannot.
//
// One image belongs to one test thread. The image is unmounted when the
// object goes; the image file stays in its folder, which the test removes.
// Linux only (disk_image_posix.cpp): loop devices and FUSE are Linux's, and
// the end-to-end programs that use it are not built for Windows.
namespace pallion::testbench {

enum class FileSystem { ext4, ntfs };

class DiskImage {
 public:
  // Why images of this kind cannot be mounted here (not root, a tool or
  // /dev/fuse missing), or nothing when they can.
  static std::optional<std::string> unavailable(FileSystem kind);

  // Makes an empty file system of `megabytes` in `image` and mounts it at
  // `mount_point` (created when missing). Throws std::runtime_error with the
  // tool's own words when a step fails.
  DiskImage(FileSystem kind, const std::filesystem::path& image,
            const std::filesystem::path& mount_point, std::uint64_t megabytes);
  ~DiskImage();
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  const std::filesystem::path& root() const { return mount_point_; }

  // Forces everything written so far to the image: the state a test sets
  // up survives a later cut.
  void settle() const;

  // ext4 only: shuts the file system down at once without flushing its
  // journal (EXT4_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH), as the
  // standard file-system test suites do. Whatever was not forced to storage
  // is lost, as in a power loss; every later access fails until `remount`.
  void cut() const;

  // Unmounts and mounts again; ext4 replays its journal as at the next boot.
  // NTFS is mounted with or without "ignore_case"; without it, listings show
  // every name in the case in which it is stored.
  void remount(bool ignore_case = true);

 private:
  void mount(bool ignore_case);
  void unmount();

  FileSystem kind_;
  std::filesystem::path image_, mount_point_;
  bool mounted_ = false;
};

}  // namespace pallion::testbench
