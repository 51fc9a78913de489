#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the end-to-end tests read of a Windows executable without running
// it: the subsystem in its optional header, and its resources as the
// loader and Explorer see them. Throws std::runtime_error on a file that is
// no PE32+ image or whose resource table points outside it.
namespace pallion::testbench {

// Resource types by number.
inline constexpr std::uint32_t RT_ICON_TYPE = 3;
inline constexpr std::uint32_t RT_GROUP_ICON_TYPE = 14;
inline constexpr std::uint32_t RT_VERSION_TYPE = 16;
inline constexpr std::uint32_t RT_MANIFEST_TYPE = 24;

struct PeResource {
  std::uint32_t type = 0;
  // A resource is named either by a number or by a text (upper case, as
  // the resource compiler stores it); `named` tells which.
  bool named = false;
  std::uint32_t id = 0;
  std::string name;
  std::string data;  // the first language's bytes
};

struct PeImage {
  int subsystem = 0;
  // In the resource directory's order: by type, named entries before
  // numbered ones, each group sorted as the format requires.
  std::vector<PeResource> resources;

  bool has_type(std::uint32_t type) const;
  // The icon images the first group icon names, in its order: the icon
  // Explorer, the shortcuts and the taskbar show. Empty without one.
  std::vector<std::string> shown_icon_images() const;
};

PeImage read_pe(const std::filesystem::path& file);

// The images of an .ico file, in its order.
std::vector<std::string> ico_images(const std::filesystem::path& file);

}  // namespace pallion::testbench
