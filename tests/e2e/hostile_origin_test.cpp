#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <iostream>
#include <set>

#include "launcher_package.hpp"
#include "release_tree.hpp"
#include "support/base64.hpp"
#include "support/framing_floods.hpp"
#include "support/json_text.hpp"
#include "support/origin.hpp"

// The packaged launcher against an origin that lies, stalls or floods: the
// workbench origin stands where the publisher's would, with the same
// certificate authority. Every attack must end the run with its own engine
// message, in bounded memory, and leave no file outside the work folder.
namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

const std::string HEAD = "/updates/launcher/latest.json";

// Sanitizer builds carry shadow memory; the bound still catches a body that
// is read into memory whole (the attacks below send hundreds of MiB).
#if defined(__SANITIZE_ADDRESS__)
constexpr long PEAK_KIB = 512 * 1024;
#else
constexpr long PEAK_KIB = 64 * 1024;
#endif
// A manifest may be 32 MiB. The launcher holds at most two forms of one at
// once (as read and decoded, or decoded and its payload's text), each
// within that limit, beside its own 64 MiB. Measured in a debug build: a
// payload member of almost the whole 32 MiB peaks at 85 MiB, deep nesting
// and millions of members at 52 and 59, a gzip bomb at 53.
constexpr long MANIFEST_PEAK_KIB = PEAK_KIB + 2 * 32 * 1024;

constexpr const char* UNREACHABLE =
    "Não foi possível conectar ao servidor de atualizações. Verifique a conexão e tente "
    "novamente.";
constexpr const char* UNVERIFIED = "Não foi possível validar a assinatura da atualização.";
constexpr const char* DROPPED =
    "A conexão caiu durante o download. Tente novamente para continuar.";

std::string gzip_of(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Bodies of exactly `size` bytes that are JSON but hostile inside: an
// extra member nested as deep as the size allows, a payload member of
// almost the whole size, and members by the million.
std::string deep_nesting(std::size_t size) {
  std::size_t levels = (size - 6) / 2;
  return R"({"x":)" + std::string(levels, '[') + std::string(levels, ']') +
         std::string(size - 6 - 2 * levels, ' ') + "}";
}
std::string huge_string(std::size_t size) {
  std::string head = R"({"signature":")" + std::string(86, 'A') + R"(==","payload":")";
  std::size_t fill = size - head.size() - 2;
  return head + std::string(fill - fill % 4, 'A') + "\"" + std::string(fill % 4, ' ') + "}";
}
std::string many_members(std::size_t size) {
  std::string body = "{";
  for (std::size_t i = 0; body.size() + 64 < size; ++i) body += "\"m" + std::to_string(i) + "\":0,";
  body += R"("payload":"","signature":"")";
  body.resize(size - 1, ' ');
  return body + "}";
}

std::string gzip_of_zeros(std::size_t size) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0'), out;
  char buffer[65536];
  for (std::size_t fed = 0; fed < size; fed += zeros.size()) {
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    int flush = fed + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// Every file below the scene except the launcher's own work folder, which is
// where a refused run may leave its error report and part files.
std::set<std::string> files_outside_work(const LauncherScene& scene) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(scene.root())) {
    std::string name = fs::relative(entry.path(), scene.root()).generic_string();
    if (name != "install" && name.rfind("install/.kvx-update", 0) != 0) names.insert(name);
  }
  return names;
}

class HostileOrigin : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.publish_release("1-0", 5);
    // The workbench origin serves real folders only; the scene's origin
    // folder becomes a link to where it serves, so publishing still works.
    fs::create_directories(scene.root() / "www");
    fs::rename(scene.origin_dir(), scene.root() / "www" / "updates");
    fs::create_directory_symlink(scene.root() / "www" / "updates", scene.origin_dir());
    origin = std::make_unique<Origin>(
        Origin::Options{.root = scene.root() / "www", .port = PALLION_TEST_ORIGIN_PORT});
  }

  Json payload(const std::string& name) const {
    Json envelope = parse_json_text(read_file_text(scene.origin_dir() / name));
    return parse_json_text(base64_decode(envelope["payload"].get<std::string>()));
  }

  void resign(const std::string& name, const std::function<void(Json&)>& change) const {
    Json document = payload(name);
    change(document);
    scene.sign_into_origin(name, compact_json(document));
  }

  void change_manifest(const std::function<void(Json&)>& change) const {
    resign("manifests/1-0.json", change);
  }

  ProcessResult update() const {
    return scene.launcher({"--no-launch", "--install-dir", scene.install().string()},
                          {.environment = environment, .measure_peak_rss = true});
  }

  // The request target of the release archive, which a first install
  // downloads.
  std::string archive_target() const {
    const std::string url = payload("manifests/1-0.json")["archive"]["url"];
    return url.substr(url.find("/updates/"));
  }

  // Runs the launcher once and checks how the attack ended. A document may
  // hold up to its size limit in memory (32 MiB for a manifest), so the
  // bound is that of the document attacked.
  void expect_refused(const std::string& message, long peak_kib = PEAK_KIB) {
    auto before = files_outside_work(scene);
    ProcessResult run = update();
    EXPECT_EQ(run.exit_code, 1) << run.err;
    Json error = parse_json_text(read_file_text(scene.work() / "last-error.json"));
    EXPECT_EQ(error["message"], message);
    EXPECT_LT(run.peak_rss_kib, peak_kib);
    std::cout << "hostile origin: " << testing::UnitTest::GetInstance()->current_test_info()->name()
              << ": peak RSS " << run.peak_rss_kib / 1024 << " MiB (bound " << peak_kib / 1024
              << " MiB): " << message << "\n";
    EXPECT_EQ(files_outside_work(scene), before);
  }

  LauncherScene scene;
  std::unique_ptr<Origin> origin;
  // Added to the launcher's environment.
  std::vector<std::string> environment;
};

TEST_F(HostileOrigin, EndlessFeedHead) {
  origin->fault(HEAD, {.endless = true});
  expect_refused("Manifesto de atualização muito grande.");
}

TEST_F(HostileOrigin, GzipBombFeedHead) {
  origin->fault(
      HEAD, {.body = gzip_of_zeros(256u << 20), .extra_headers = {{"Content-Encoding", "gzip"}}});
  expect_refused("Manifesto de atualização muito grande.");
}

TEST_F(HostileOrigin, GzipBombManifest) {
  origin->fault("/updates/manifests/1-0.json", {.body = gzip_of_zeros(256u << 20),
                                                .extra_headers = {{"Content-Encoding", "gzip"}}});
  expect_refused("Manifesto de atualização muito grande.", MANIFEST_PEAK_KIB);
}

// Framing that never ends, on a signed document and on a download: each
// ends at the framing bound, the download after its three attempts.
TEST_F(HostileOrigin, EndlessChunkedFraming) {
  const std::pair<std::string, const char*> targets[] = {{HEAD, UNREACHABLE},
                                                         {archive_target(), DROPPED}};
  for (const auto& [target, message] : targets) {
    for (const testbench::FramingFlood& flood : testbench::framing_floods()) {
      SCOPED_TRACE(target + ", " + flood.name);
      origin->clear_faults();
      Fault fault;
      fault.chunked = flood.chunked;
      fault.flood = flood.flood;
      origin->fault(target, fault);
      expect_refused(message);
    }
  }
}

// Bodies within their limits that are JSON but hostile inside are refused
// before any tree is built: only their two members are ever kept.
TEST_F(HostileOrigin, HostileBodiesWithinTheLimits) {
  struct Body {
    const char* name;
    std::string (*make)(std::size_t);
  };
  const Body bodies[] = {
      {"deep nesting", deep_nesting},
      {"a huge string", huge_string},
      {"many members", many_members},
  };
  for (const Body& body : bodies) {
    SCOPED_TRACE(body.name);
    origin->clear_faults();
    origin->fault(HEAD, {.body = body.make(1048576)});
    expect_refused(UNVERIFIED);
    origin->clear_faults();
    origin->fault("/updates/manifests/1-0.json", {.body = gzip_of(body.make(33554432)),
                                                  .extra_headers = {{"Content-Encoding", "gzip"}}});
    expect_refused(UNVERIFIED, MANIFEST_PEAK_KIB);
  }
}

// A server that keeps a connection alive with a byte now and then, under
// every read time-out. The packaged launcher runs with its limits shortened
// through a test build's own setting (at least BYTES within each 4 s, a
// document whole within 4 s), so that each attack ends in seconds rather
// than minutes, in the launcher a player runs, with its peak RSS measured.
// A download resumes twice before it gives up.
TEST_F(HostileOrigin, SlowDrips) {
  struct Drip {
    const char* name;
    bool document;
    Fault fault;
    const char* limits;  // BYTES/PERIOD_MS/BASE_MS/RATE
    const char* message;
  };
  const Drip drips[] = {
      {"a document below the minimum rate",
       true,
       {.drip_seconds = 1},
       "1024/4000/4000/1073741824",
       UNREACHABLE},
      // 20 bytes a second keeps the rate of 16 bytes within each 4 s.
      {"a document past its deadline",
       true,
       {.drip_seconds = 0.05},
       "16/4000/4000/1073741824",
       UNREACHABLE},
      {"a download below the minimum rate",
       false,
       {.drip_seconds = 1},
       "1024/4000/4000/1073741824",
       DROPPED},
      {"a download answered with a few bytes for every range",
       false,
       {.drip_seconds = 1, .drip_after = 16},
       "1024/4000/4000/1073741824",
       DROPPED},
  };
  for (const Drip& drip : drips) {
    SCOPED_TRACE(drip.name);
    origin->clear_faults();
    origin->clear_requests();
    const std::string target = drip.document ? HEAD : archive_target();
    origin->fault(target, drip.fault);
    environment = {std::string("PALLION_TEST_TRANSFER_LIMITS=") + drip.limits};
    expect_refused(drip.message);
    if (drip.document) continue;
    std::vector<std::uint64_t> firsts;
    for (const RequestRecord& request : origin->requests()) {
      if (request.target != target) continue;
      for (const auto& [name, value] : request.headers)
        if (name == "Range") firsts.push_back(std::stoull(value.substr(value.find('=') + 1)));
    }
    ASSERT_EQ(firsts.size(), 3u);
    EXPECT_LT(firsts[0], firsts[1]);
    EXPECT_LT(firsts[1], firsts[2]);
  }
}

TEST_F(HostileOrigin, RedirectToAnotherHostIsNotFollowed) {
  origin->fault(HEAD, {.redirect_to =
                           "https://127.0.0.2:" + std::to_string(PALLION_TEST_ORIGIN_PORT) + HEAD});
  expect_refused("Não foi possível consultar a versão (HTTP 302).");
  EXPECT_EQ(origin->requests().size(), 1u);
}

TEST_F(HostileOrigin, DocumentSignedWithAnotherKey) {
  fs::path other = scene.root() / "other.pem";
  scene.publish({"keygen", "--out", other.string()});
  fs::path payload_file = scene.root() / "head.json";
  write_file_bytes(payload_file, compact_json(payload("launcher/latest.json")));
  scene.publish({"sign", "--key", other.string(), "--in", payload_file.string(), "--out",
                 (scene.origin_dir() / "launcher" / "latest.json").string()});
  expect_refused("Não foi possível validar a assinatura da atualização.");
}

TEST_F(HostileOrigin, OlderSequenceIsARollback) {
  ASSERT_EQ(update().exit_code, 0);
  Tree installed = read_tree(scene.install());
  resign("launcher/latest.json", [](Json& head) {
    head["sequence"] = 4;
    head["version"] = "0-9";
  });
  expect_refused("O servidor informou uma versão anterior à instalada.");
  EXPECT_TRUE(read_tree(scene.install()) == installed);
}

TEST_F(HostileOrigin, ObjectsOnAnotherHost) {
  change_manifest([&](Json& manifest) {
    for (auto& row : manifest["files"])
      if (row.contains("object"))
        row["object"] = "https://127.0.0.2:" + std::to_string(PALLION_TEST_ORIGIN_PORT) +
                        "/updates/objects/" + row["sha256"].get<std::string>();
  });
  expect_refused("Endereço não autorizado para atualização.");
}

TEST_F(HostileOrigin, DuplicatePathsInOtherLetterCase) {
  change_manifest([](Json& manifest) {
    for (const Json& row : manifest["files"]) {
      std::string path = row["path"];
      if (path.rfind("_internal/", 0) != 0) continue;
      // The folder the layout knows keeps its letters; the rest is upper case.
      for (std::size_t i = 10; i < path.size(); ++i)
        path[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[i])));
      Json twin = row;
      twin["path"] = path;
      manifest["files"].push_back(twin);
      return;
    }
  });
  expect_refused("Arquivo duplicado no manifesto.");
}

TEST_F(HostileOrigin, ManifestOfMoreThanOneHundredThousandRows) {
  // The count is checked before any row, so short rows make the point.
  change_manifest([](Json& manifest) {
    Json& files = manifest["files"];
    for (int i = files.size(); i <= 100000; ++i)
      files.push_back({{"path", "_internal/many/" + std::to_string(i)}});
  });
  expect_refused("Lista de arquivos inválida.", MANIFEST_PEAK_KIB);
}

}  // namespace
}  // namespace pallion::testbench
