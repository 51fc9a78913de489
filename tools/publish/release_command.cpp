#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "engine/engine_constants.hpp"
#include "engine/release_manifest.hpp"
#include "publish/commands.hpp"
#include "publish/envelope.hpp"
#include "publish/game_files.hpp"
#include "publish/head_expiry.hpp"
#include "publish/launcher_archive.hpp"
#include "publish/object_store.hpp"
#include "publish/pack_recipes.hpp"
#include "publish/publish_error.hpp"
#include "publish/served_head.hpp"
#include "publish/signed_document.hpp"
#include "publish/zip_writer.hpp"
#include "support/digest.hpp"
#include "support/json_text.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

struct ReleaseSettings {
  std::string version;
  std::int64_t sequence = 0;
  std::string origin_url;  // ends with "/"
  fs::path out;
  std::optional<fs::path> news;
  enum class Rows { OBJECTS, RANGES, MIXED } rows = Rows::OBJECTS;
};

// The release archive holds every file under the layout's prefix; a first
// install downloads it whole, and range rows point into it.
struct PublishedArchive {
  Json record;                            // {"url", "bytes", "sha256"}
  // Range rows take their offsets from here, so the order must match the files index by index.
  std::vector<ZipWrittenMember> members;  // in the order of the files
};

PublishedArchive write_archive(const std::vector<GameFile>& files, const fs::path& out,
                               const std::string& origin_url, OriginPlacement& placement) {
  fs::create_directories(out / "archives");
  fs::path scratch = out / "archives" / ".release.zip.tmp";
  PublishedArchive archive;
  {
    ZipWriter writer(scratch);
    for (const GameFile& file : files)
      archive.members.push_back(writer.add_file(DESKTOP.archive_prefix() + file.name, file.source,
                                                {.method = ZipMethod::smaller}));
    writer.finish();
  }
  std::string sha = digest(scratch);
  std::string name = "archives/" + sha + ".zip";
  std::uint64_t bytes = fs::file_size(scratch);
  placement.place(scratch, out / name, sha);
  archive.record = Json::object();
  archive.record["url"] = origin_url + name;
  archive.record["bytes"] = bytes;
  archive.record["sha256"] = sha;
  return archive;
}

// The version becomes a file name under "manifests/", so separators and dots are refused: "1-4-2"
// passes, "1.4.2" does not. The cast matters because isalnum is undefined for negative char
// values.
bool valid_version(const std::string& v) {
  if (v.empty()) return false;
  for (char c : v)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

ReleaseSettings read_settings(const CommandLine& options) {
  ReleaseSettings s;
  s.version = options.required("version");
  if (!valid_version(s.version))
    throw UsageError("--version must be ASCII letters, digits and \"-\"");
  try {
    // stoll stops at the first character that is no digit, so the count of characters used is
    // compared with the whole text: "12x" uses 2 of 3 and is refused. That throw, and stoll's own
    // for no number or one out of range, are all logic_errors and end in the same usage message.
    size_t used = 0;
    s.sequence = std::stoll(options.required("sequence"), &used);
    if (used != options.required("sequence").size() || s.sequence < 0)
      throw std::invalid_argument("");
  } catch (const std::logic_error&) {
    throw UsageError("--sequence must be a whole number");
  }
  s.origin_url = options.required("origin-url");
  // Addresses are made by plain concatenation, as in origin_url + "archives/...", so the slash has
  // to be there.
  if (s.origin_url.empty() || s.origin_url.back() != '/') s.origin_url += '/';
  s.out = options.required("out");
  if (auto news = options.optional("news")) s.news = *news;
  std::string rows = options.optional("rows").value_or("objects");
  if (rows == "objects")
    s.rows = ReleaseSettings::Rows::OBJECTS;
  else if (rows == "ranges")
    s.rows = ReleaseSettings::Rows::RANGES;
  else if (rows == "mixed")
    s.rows = ReleaseSettings::Rows::MIXED;
  else
    throw UsageError("--rows must be objects, ranges or mixed");
  return s;
}

// A row that points to a file of its own. "sha256" and "size" describe the game file, "objectSize"
// the stored form that is downloaded.
Json object_row(const GameFile& file, const StoredObject& object, const std::string& origin_url) {
  Json row = Json::object();
  row["path"] = file.name;
  row["sha256"] = object.sha256;
  row["size"] = file.size;
  row["object"] = origin_url + object.relative_path;
  row["objectSize"] = object.object_size;
  row["method"] = object.method;
  return row;
}

// A row that points into the archive. The offset is that of the member's data, so the range starts
// behind the member's local header and holds `compressed_size` bytes.
Json range_row(const GameFile& file, const ZipWrittenMember& member, const std::string& sha) {
  Json row = Json::object();
  row["path"] = file.name;
  row["sha256"] = sha;
  row["size"] = file.size;
  row["offset"] = member.data_offset;
  row["compressedSize"] = member.compressed_size;
  row["method"] = member.method;
  return row;
}

// Which rows come as byte ranges of the archive: none, all, or every other
// one (a mixed release exercises both paths of the launcher).
bool as_range(ReleaseSettings::Rows rows, size_t index) {
  // With five files, mixed makes ranges of rows 1 and 3 and objects of rows 0, 2 and 4.
  return rows == ReleaseSettings::Rows::RANGES ||
         (rows == ReleaseSettings::Rows::MIXED && index % 2 == 1);
}

Json read_news(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PublishError("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  try {
    Json news = parse_json_text(text.str());
    // This error passes the handler below, which takes only JsonTextError, and so keeps its own
    // text.
    if (!news.is_array()) throw PublishError(file.string() + ": news must be a JSON list");
    return news;
  } catch (const JsonTextError&) {
    throw PublishError(file.string() + " is not JSON text");
  }
}

// The sequence of the release the origin serves is, in every launcher that
// installed it, the floor for the next: a lower one is refused as older, and
// an equal one under another version passes that floor both ways, so that a
// mirror could swap the two releases at will.
void check_follows(const std::optional<Json>& served, const ReleaseSettings& settings) {
  if (!served) return;
  const auto sequence = served->find("sequence");
  if (sequence == served->end() || !sequence->is_number_integer()) return;
  const std::int64_t current = sequence->get<std::int64_t>();
  const auto version = served->find("version");
  const bool same_version = version != served->end() && *version == settings.version;
  const std::string serves =
      "the release the origin serves (" +
      (version != served->end() && version->is_string() ? version->get<std::string>() : "?") +
      ", sequence " + std::to_string(current) + ")";
  const std::string given = "--sequence " + std::to_string(settings.sequence);
  if (settings.sequence < current)
    throw PublishError(given + " is lower than that of " + serves +
                       "; launchers that installed it refuse an older one");
  if (settings.sequence == current && !same_version)
    throw PublishError(given + " is that of " + serves + "; a new version needs a higher one");
}

// Launchers refuse a manifest whose sequence is not their head's, and the
// head is replaced only after the manifest: so a manifest that the served
// head names is never rewritten for another sequence. The served version
// under a higher sequence gets a manifest of a name of its own, which no
// other version's can be, since a version holds no ".".
std::string manifest_name(const std::optional<Json>& served, const ReleaseSettings& settings) {
  if (served && served->value("version", Json()) == settings.version &&
      served->value("sequence", Json()) != settings.sequence)
    return "manifests/" + settings.version + "." + std::to_string(settings.sequence) + ".json";
  return "manifests/" + settings.version + ".json";
}

}  // namespace

int release_command(const CommandLine& options, std::ostream& out) {
  SigningKey key = SigningKey::load(options.required("key"));
  ReleaseSettings settings = read_settings(options);
  const int expiry = expiry_days(options);
  std::vector<GameFile> files = list_game_files(options.required("game"));
  const std::optional<Json> served = served_head(settings.out);
  check_follows(served, settings);
  // First, so that a pack the launcher could not rebuild stops the release
  // before anything else is written.
  OriginPlacement placement(settings.out);
  std::map<std::string, std::string> pack_patches =
      publish_pack_recipes(files, settings.out, settings.origin_url, key, placement);
  PublishedArchive archive = write_archive(files, settings.out, settings.origin_url, placement);
  Json rows = Json::array();
  for (size_t i = 0; i < files.size(); ++i) {
    if (as_range(settings.rows, i))
      rows.push_back(range_row(files[i], archive.members[i], digest(files[i].source)));
    else
      rows.push_back(object_row(files[i], store_object(settings.out, files[i], placement),
                                settings.origin_url));
    if (auto patch = pack_patches.find(files[i].name); patch != pack_patches.end())
      rows.back()["packPatch"] = patch->second;
  }
  fs::remove_all(settings.out / ".publishing");

  Json manifest = Json::object();
  manifest["version"] = settings.version;
  manifest["sequence"] = settings.sequence;
  manifest["protocol"] = PROTOCOL;
  manifest["archive"] = archive.record;
  manifest["files"] = std::move(rows);
  const std::string manifest_file = manifest_name(served, settings);

  Json head = Json::object();
  head["protocol"] = PROTOCOL;
  head["version"] = settings.version;
  head["sequence"] = settings.sequence;
  head["manifest"] = settings.origin_url + manifest_file;
  head["expires"] = expires_after(expiry, std::chrono::system_clock::now());
  if (settings.news) head["news"] = read_news(*settings.news);
  if (auto package = options.optional("launcher"))
    head["launcher"] = publish_launcher(*package, settings.out, settings.origin_url, placement);

  // Both documents are made and measured before either is written: a head
  // or a manifest that launchers would refuse never replaces the release
  // that the origin serves.
  const std::string sealed_manifest =
      seal_within(compact_json(manifest), key, MANIFEST_LIMIT, manifest_file);
  const std::string sealed_head = seal_within(compact_json(head), key, FEED_HEAD_LIMIT, HEAD_NAME);
  placement.make_durable();
  write_signed_document(settings.out / manifest_file, sealed_manifest);
  write_signed_document(settings.out / HEAD_NAME, sealed_head);
  out << "published " << settings.version << " (sequence " << settings.sequence
      << "): " << files.size() << " files\n";
  return 0;
}

}  // namespace pallion::publish
