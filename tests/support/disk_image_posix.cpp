/*
 * Makes and drives a loop-mounted file system by running the system's own tools as child
 * processes, and by calling syncfs and ioctl on the mount point. Construction sizes the image
 * file, formats it and then mounts it; a remount repeats only the last step after unmounting. The
 * mounted_ flag follows each successful mount and unmount, and tells the destructor whether
 * anything is left to undo. A tool that fails surfaces as std::runtime_error, a refused system
 * call as std::system_error.
 */
#include "support/disk_image.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "support/run_process.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

namespace {

// From the kernel's ext4 interface, which Debian's headers do not carry.
constexpr unsigned long EXT4_IOC_SHUTDOWN = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t EXT4_GOING_FLAGS_NOLOGFLUSH = 0x2;

// The administration tools live in sbin, which a test's PATH may lack.
std::optional<std::string> tool(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    const std::string path = folder + name;
    // A file that is present but not executable is passed over, and the search goes on in the next
    // folder.
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

std::string need(const std::string& name) {
  auto path = tool(name);
  if (!path) throw std::runtime_error(name + " is not installed");
  return *path;
}

void run_checked(const std::vector<std::string>& command) {
  ProcessResult result = run_process(command);
  if (result.exit_code != 0)
    throw std::runtime_error(command[0] + " failed (" + std::to_string(result.exit_code) +
                             "): " + result.err + result.out);
}

// Owns a folder descriptor for the length of one call. syncfs and the shutdown ioctl act on the
// file system that holds the descriptor, so opening the mount point selects the mounted image. It
// has to be closed before an unmount, which an open descriptor would make fail as busy.
class Descriptor {
 public:
  explicit Descriptor(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Throwing here means the destructor does not run, so close() is not called with -1.
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), folder.string());
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> DiskImage::unavailable(FileSystem kind) {
  if (::geteuid() != 0) return "mounting a file system image needs root";
  const bool ext4 = kind == FileSystem::ext4;
  for (const char* name : {ext4 ? "mkfs.ext4" : "mkntfs", "mount", "umount"})
    if (!tool(name)) return std::string(name) + " is not installed";
  // "mount -t lowntfs-3g" hands over to a helper of this name, so finding mount alone is not
  // enough.
  if (!ext4 && !tool("mount.lowntfs-3g")) return "lowntfs-3g (ntfs-3g) is not installed";
  if (!ext4 && ::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
  if (!fs::exists("/dev/loop-control")) return "this machine has no loop devices";
  return std::nullopt;
}

DiskImage::DiskImage(FileSystem kind, const fs::path& image, const fs::path& mount_point,
                     std::uint64_t megabytes)
    : kind_(kind), image_(image), mount_point_(mount_point) {
  fs::create_directories(mount_point_);
  fs::create_directories(image_.parent_path());
  // Only the length is set and no data is written, so 64 megabytes become "64M" and the image
  // takes up little space until it is used.
  run_checked({"truncate", "-s", std::to_string(megabytes) + "M", image_.string()});
  // -F makes both tools accept a regular file where they expect a block device; -f keeps mkntfs
  // from zeroing the whole image first.
  if (kind_ == FileSystem::ext4)
    run_checked({need("mkfs.ext4"), "-q", "-F", image_.string()});
  else
    run_checked({need("mkntfs"), "-q", "-F", "-f", image_.string()});
  mount(true);
}

DiskImage::~DiskImage() {
  try {
    // False after a remount whose second half failed: there is then nothing to unmount. Exceptions
    // are caught because one leaving a destructor would end the program.
    if (mounted_) unmount();
  } catch (const std::exception&) {
    // Lazily, so that the test's folder can still go.
    run_process({"umount", "-l", mount_point_.string()});
  }
}

void DiskImage::mount(bool ignore_case) {
  if (kind_ == FileSystem::ext4) {
    run_checked({need("mount"), "-o", "loop", image_.string(), mount_point_.string()});
  } else {
    // A loop device makes it a "fuseblk" mount, whose unmount waits until
    // the file system has written everything back.
    run_checked({need("mount"), "-t", "lowntfs-3g", "-o", ignore_case ? "loop,ignore_case" : "loop",
                 image_.string(), mount_point_.string()});
  }
  mounted_ = true;
}

void DiskImage::unmount() {
  run_checked({need("umount"), mount_point_.string()});
  // Reached only on success; after a failed unmount the flag stays true and the destructor tries
  // again.
  mounted_ = false;
}

void DiskImage::settle() const {
  Descriptor folder(mount_point_);
  if (::syncfs(folder.get()) != 0)
    throw std::system_error(errno, std::generic_category(), "syncfs " + mount_point_.string());
}

void DiskImage::cut() const {
  if (kind_ != FileSystem::ext4) throw std::logic_error("only ext4 can be cut off");
  Descriptor folder(mount_point_);
  std::uint32_t flags = EXT4_GOING_FLAGS_NOLOGFLUSH;
  if (::ioctl(folder.get(), EXT4_IOC_SHUTDOWN, &flags) != 0)
    throw std::system_error(errno, std::generic_category(), "shutdown " + mount_point_.string());
}

void DiskImage::remount(bool ignore_case) {
  unmount();
  mount(ignore_case);
}

}  // namespace pallion::testbench
