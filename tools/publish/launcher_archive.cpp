/*
 * Packs a launcher package into a ZIP and describes it for the feed head. The archive is named by
 * its own SHA-256, which is known only once it is complete, so it is built under a scratch name,
 * hashed, and then handed to the placement.
 */
#include "publish/launcher_archive.hpp"

#include "engine/engine_constants.hpp"
#include "engine/launcher_digest.hpp"
#include "publish/publish_error.hpp"
#include "publish/zip_writer.hpp"
#include "support/digest.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

Json publish_launcher(const fs::path& package, const fs::path& origin_dir,
                      const std::string& origin_url, OriginPlacement& placement) {
  std::vector<fs::path> files = launcher_files(package);
  if (files.empty())
    throw PublishError(package.string() + " holds neither " + std::string(LAUNCHER) +
                       " nor a _launcher folder");
  fs::create_directories(origin_dir / "launchers");
  fs::path scratch = origin_dir / "launchers" / ".launcher.zip.tmp";
  {
    // The inner scope ends the writer's life before the scratch file is hashed and measured.
    ZipWriter writer(scratch);
    for (const fs::path& file : files) {
      std::u8string name = file.lexically_relative(package).generic_u8string();
      // The executable bit is for unpacking tools; the launcher sets it itself.
      std::uint32_t mode = file == package / LAUNCHER ? 0755 : 0644;
      writer.add_file(std::string(name.begin(), name.end()), file,
                      {.method = ZipMethod::smaller, .unix_mode = mode});
    }
    writer.finish();
  }
  std::string sha = digest(scratch);
  std::string name = "launchers/" + sha + ".zip";
  Json record = Json::object();
  record["url"] = origin_url + name;
  // Read while the archive is still at its scratch path, before the placement takes it over.
  record["bytes"] = fs::file_size(scratch);
  record["sha256"] = sha;
  // Computed from the package folder, whereas "sha256" covers the bytes of the ZIP.
  record["digest"] = launcher_digest(package);
  placement.place(scratch, origin_dir / name, sha);
  return record;
}

}  // namespace pallion::publish
