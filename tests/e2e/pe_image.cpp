#include "pe_image.hpp"

#include <algorithm>
#include <stdexcept>

#include "support/test_files.hpp"

namespace pallion::testbench {

namespace {

// Little-endian fields of a file, read with bounds checked.
class Bytes {
 public:
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}

  std::uint32_t number(std::size_t at, int size) const {
    check(at, static_cast<std::size_t>(size));
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(bytes_[at + static_cast<std::size_t>(i)]);
    return value;
  }
  std::uint32_t u16(std::size_t at) const { return number(at, 2); }
  std::uint32_t u32(std::size_t at) const { return number(at, 4); }
  std::string slice(std::size_t at, std::size_t size) const {
    check(at, size);
    return bytes_.substr(at, size);
  }

 private:
  void check(std::size_t at, std::size_t size) const {
    if (at > bytes_.size() || size > bytes_.size() - at)
      throw std::runtime_error("a field past the end of the file");
  }
  std::string bytes_;
};

struct Section {
  std::uint32_t address, size, file_offset;
};

// Walks the three levels of the resource directory (type, name, language).
class ResourceReader {
 public:
  ResourceReader(const Bytes& bytes, std::vector<Section> sections, std::uint32_t root)
      : bytes_(bytes), sections_(std::move(sections)), base_(offset_of(root)) {}

  std::vector<PeResource> read() const {
    std::vector<PeResource> out;
    for (const auto& [type, type_dir] : entries(base_)) {
      if (type.named) continue;  // no standard type is named
      for (auto [resource, name_dir] : entries(base_ + (type_dir & 0x7fffffff))) {
        resource.type = type.id;
        resource.data = first_language(name_dir);
        out.push_back(std::move(resource));
      }
    }
    return out;
  }

 private:
  std::size_t offset_of(std::uint32_t address) const {
    for (const Section& s : sections_)
      if (address >= s.address && address - s.address < s.size)
        return s.file_offset + (address - s.address);
    throw std::runtime_error("an address outside every section");
  }

  std::vector<std::pair<PeResource, std::uint32_t>> entries(std::size_t dir) const {
    std::vector<std::pair<PeResource, std::uint32_t>> out;
    const std::size_t count = bytes_.u16(dir + 12) + bytes_.u16(dir + 14);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t key = bytes_.u32(dir + 16 + i * 8);
      PeResource entry;
      if (key & 0x80000000) {
        entry.named = true;
        const std::size_t text = base_ + (key & 0x7fffffff);
        for (std::size_t c = 0; c < bytes_.u16(text); ++c)
          entry.name += static_cast<char>(bytes_.u16(text + 2 + c * 2));  // ASCII names
      } else {
        entry.id = key;
      }
      out.emplace_back(std::move(entry), bytes_.u32(dir + 20 + i * 8));
    }
    return out;
  }

  std::string first_language(std::uint32_t name_dir) const {
    const auto languages = entries(base_ + (name_dir & 0x7fffffff));
    if (languages.empty()) throw std::runtime_error("a resource without data");
    const std::size_t data_entry = base_ + languages.front().second;
    return bytes_.slice(offset_of(bytes_.u32(data_entry)), bytes_.u32(data_entry + 4));
  }

  const Bytes& bytes_;
  std::vector<Section> sections_;
  std::size_t base_;
};

}  // namespace

bool PeImage::has_type(std::uint32_t type) const {
  for (const PeResource& r : resources)
    if (r.type == type) return true;
  return false;
}

std::vector<std::string> PeImage::shown_icon_images() const {
  const PeResource* group = nullptr;
  for (const PeResource& r : resources)
    if (r.type == RT_GROUP_ICON_TYPE && !group) group = &r;
  if (!group) return {};
  // The group: a 6-byte header with the count at 4, then 14-byte entries
  // whose last two bytes number an RT_ICON resource.
  const Bytes entries(group->data);
  std::vector<std::string> images;
  for (std::size_t i = 0; i < entries.u16(4); ++i) {
    const std::uint32_t id = entries.u16(6 + i * 14 + 12);
    std::string image;
    for (const PeResource& r : resources)
      if (r.type == RT_ICON_TYPE && !r.named && r.id == id) image = r.data;
    images.push_back(image);
  }
  return images;
}

PeImage read_pe(const std::filesystem::path& file) {
  const Bytes bytes(read_file_text(file));
  const std::size_t pe = bytes.u32(0x3c);
  if (bytes.slice(pe, 4) != std::string("PE\0\0", 4)) throw std::runtime_error("not a PE image");
  const std::size_t optional = pe + 24, optional_size = bytes.u16(pe + 20);
  if (bytes.u16(optional) != 0x20b) throw std::runtime_error("not a PE32+ image");
  PeImage image;
  image.subsystem = static_cast<int>(bytes.u16(optional + 68));
  std::vector<Section> sections;
  for (std::size_t s = 0; s < bytes.u16(pe + 6); ++s) {
    const std::size_t header = optional + optional_size + s * 40;
    sections.push_back({.address = bytes.u32(header + 12),
                        .size = std::max(bytes.u32(header + 8), bytes.u32(header + 16)),
                        .file_offset = bytes.u32(header + 20)});
  }
  // PE32+: the data directories start at 112; the resource table is the third.
  const std::uint32_t resource_table = bytes.u32(optional + 112 + 2 * 8);
  if (resource_table != 0)
    image.resources = ResourceReader(bytes, std::move(sections), resource_table).read();
  return image;
}

std::vector<std::string> ico_images(const std::filesystem::path& file) {
  const Bytes bytes(read_file_text(file));
  std::vector<std::string> images;
  // A 6-byte header with the count at 4, then 16-byte entries with each
  // image's size at 8 and its offset at 12.
  for (std::size_t i = 0; i < bytes.u16(4); ++i) {
    const std::size_t entry = 6 + i * 16;
    images.push_back(bytes.slice(bytes.u32(entry + 12), bytes.u32(entry + 8)));
  }
  return images;
}

}  // namespace pallion::testbench
