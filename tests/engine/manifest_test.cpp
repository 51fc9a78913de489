/*
 * Drives manifest() and installed() with a real Updater over HTTPS. A test builds a JSON document,
 * publish() signs it and writes it below the served folder, and manifest() fetches it from the
 * address in the head and checks it; the test then compares the result or the error text. The head
 * and manifest_document() agree on version, sequence and protocol, so a test can spoil one value
 * to reach one rule. The requests recorded by the origin show what was decided without the
 * network.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::Certificates;
using testbench::Origin;

// Has the 64-character length of a SHA-256 digest in hex. These tests fetch manifests and not the
// objects or the archive, so no content has to match it.
const std::string HASH(64, '0');

// A real HTTPS origin on 127.0.0.1 with its files in a temporary folder, an
// install folder, and an Updater that trusts the origin's test CA and key.
class ManifestFetch : public ::testing::Test {
 protected:
  ManifestFetch() : origin_({.root = served_.path()}), key_(testbench::make_key()) {}

  std::string base() const { return origin_.url("/updates/"); }

  // Each call makes a new Updater over the same "game" folder, so two of them with different
  // layouts look at the same installed files.
  std::unique_ptr<Updater> updater(const Layout& layout = DESKTOP) {
    return std::make_unique<Updater>(install_.path() / "game",
                                     UpdaterOptions{.origin = base(),
                                                    .feed = base() + "launcher/latest.json",
                                                    .key = testbench::raw_public_key(key_),
                                                    .layout = layout,
                                                    .ca_bundle = Certificates::shared().ca_pem});
  }

  Json head() const {
    return Json{{"protocol", 2},
                {"version", "r-7"},
                {"sequence", 7},
                {"manifest", base() + "manifests/7.json"}};
  }

  Json object_row(const std::string& path) const {
    return Json{{"path", path},    {"sha256", HASH},
                {"size", 3},       {"object", base() + "objects/" + HASH},
                {"objectSize", 3}, {"method", 0}};
  }

  // The second row's range ends at 10 + 40 = 50, exactly the archive's size, so the document is
  // valid right up to the limit.
  Json manifest_document() const {
    return Json{
        {"version", "r-7"},
        {"sequence", 7},
        {"protocol", 2},
        {"archive", {{"url", base() + "archives/7.zip"}, {"bytes", 50}, {"sha256", HASH}}},
        {"files", Json::array({object_row("PLXClient.exe"), Json{{"path", "_internal/a.dll"},
                                                                 {"sha256", HASH},
                                                                 {"size", 9},
                                                                 {"offset", 10},
                                                                 {"compressedSize", 40},
                                                                 {"method", 8}}})}};
  }

  // Signs with the fixture's own key unless another signer is given, and replaces an earlier file
  // of the same name. The temporary stream closes at the end of the statement, so the file is
  // complete before a request can read it.
  void publish(const std::string& name, const Json& document,
               const testbench::TestKey* signer = nullptr) {
    const fs::path file = served_.path() / "updates" / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        << testbench::sign_envelope(signer ? *signer : key_, compact_json(document));
  }

  // Gives the UpdateError's text, or "" when the manifest is accepted. An exception of another
  // type escapes and fails the test.
  std::string failure(const Updater& updater, const Json& head) {
    try {
      manifest(updater, head);
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  }

  // Members are built in this order: the origin takes its root from served_, so the folder must
  // come first. Destruction runs backwards, so the origin is gone before its folder.
  TempFolder served_;
  TempFolder install_;
  Origin origin_;
  testbench::TestKey key_;
};

TEST_F(ManifestFetch, Manifest_GivesTheSignedDocumentUnchanged_WithOneRequest) {
  Json document = manifest_document();
  // A field the checks do not know must come through as well, which the comparison of the whole
  // compact text proves.
  document["extra"] = {{"kept", true}};
  publish("manifests/7.json", document);
  const auto checked = manifest(*updater(), head());
  EXPECT_EQ(compact_json(checked), compact_json(document));
  // The archive and object addresses are checked without any request.
  const auto requests = origin_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/updates/manifests/7.json");
}

TEST_F(ManifestFetch, Manifest_AcceptsAManifestLargerThanAFeedHead) {
  Json document = manifest_document();
  // The padding alone is 1,200,000 bytes, so a size limit on manifests has to lie above that.
  document["padding"] = std::string(1200000, 'p');
  publish("manifests/7.json", document);
  EXPECT_NO_THROW(manifest(*updater(), head()));
}

TEST_F(ManifestFetch, Manifest_ChecksTheHeadBeforeAnyRequest) {
  // A valid manifest is in place, so the failures below can come from the head alone; the empty
  // request list at the end proves that nothing was fetched.
  publish("manifests/7.json", manifest_document());
  Json old = head();
  old["protocol"] = 3;
  EXPECT_EQ(failure(*updater(), old),
            "Baixe a versão mais recente do atualizador no site do jogo.");
  Json bad = head();
  // Equal in value to the right sequence but stored as a floating-point number, which is refused:
  // the type counts, not just the value.
  bad["sequence"] = 7.0;
  EXPECT_EQ(failure(*updater(), bad), "Versão de atualização inválida.");
  Json nameless = head();
  nameless.erase("manifest");
  EXPECT_THROW(manifest(*updater(), nameless), MalformedDocument);
  EXPECT_TRUE(origin_.requests().empty());
}

TEST_F(ManifestFetch, Manifest_FetchFailuresPassUnchanged) {
  // Nothing is published yet, so this must run before publish() to get the 404.
  EXPECT_EQ(failure(*updater(), head()), "Não foi possível consultar a versão (HTTP 404).");
  const testbench::TestKey stranger = testbench::make_key();
  publish("manifests/7.json", manifest_document(), &stranger);
  EXPECT_EQ(failure(*updater(), head()), "Não foi possível validar a assinatura da atualização.");
  Json outside = head();
  outside["manifest"] = "https://elsewhere.test/updates/manifests/7.json";
  EXPECT_EQ(failure(*updater(), outside), "Endereço não autorizado para atualização.");
}

TEST_F(ManifestFetch, Manifest_AppliesTheUpdatersAddressRules) {
  struct AddressCase {
    const char* title;
    std::function<void(Json&)> change;
    const char* expected;
  };
  // Same host and path as the real origin with a different port, so a comparison of host names
  // alone would let it through.
  const std::string other_port = "https://127.0.0.1:1/updates/";
  const std::vector<AddressCase> cases = {
      {"object on another port",
       [&](Json& m) { m["files"][0]["object"] = other_port + "objects/x"; },
       "Endereço não autorizado para atualização."},
      {"object outside /updates/",
       [&](Json& m) { m["files"][0]["object"] = origin_.url("/update/x"); },
       "Endereço não autorizado para atualização."},
      {"object with a query", [&](Json& m) { m["files"][0]["object"] = base() + "objects/x?a=1"; },
       "Endereço não autorizado para atualização."},
      {"object with a dot-dot segment",
       [&](Json& m) { m["files"][0]["object"] = base() + "objects/../x"; }, "Endereço inválido."},
      {"archive over plain http",
       [&](Json& m) { m["archive"]["url"] = "http://" + origin_.host() + "/updates/a.zip"; },
       "Endereço não autorizado para atualização."},
      {"archive with a dot segment", [&](Json& m) { m["archive"]["url"] = base() + "./a.zip"; },
       "Endereço inválido."},
  };
  const auto our_updater = updater();
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Built anew on each pass, so one case's change does not carry over into the next.
    Json document = manifest_document();
    c.change(document);
    publish("manifests/7.json", document);
    EXPECT_EQ(failure(*our_updater, head()), c.expected);
  }
}

TEST_F(ManifestFetch, Manifest_ChecksTheFetchedDocumentAgainstTheHead) {
  Json document = manifest_document();
  document["sequence"] = 8;
  publish("manifests/7.json", document);
  EXPECT_EQ(failure(*updater(), head()), "Manifesto de outra versão.");

  document = manifest_document();
  // Removes the first row, PLXClient.exe, the file the desktop layout requires.
  document["files"].erase(0);
  publish("manifests/7.json", document);
  EXPECT_EQ(failure(*updater(), head()), "O executável do jogo está ausente.");
}

// One document, two verdicts: both paths lie in ANDROID's folders and outside DESKTOP's. It lacks
// PLXClient.exe as well, so the last message also shows that a foreign path is reported ahead of
// the missing executable.
TEST_F(ManifestFetch, Manifest_UsesTheUpdatersLayout) {
  Json document = manifest_document();
  document["files"] =
      Json::array({object_row("preview/profile.json"), object_row("server/rules.json")});
  publish("manifests/7.json", document);
  EXPECT_NO_THROW(manifest(*updater(ANDROID), head()));
  EXPECT_EQ(failure(*updater(DESKTOP), head()), "Arquivo fora da instalação do jogo.");
}

TEST_F(ManifestFetch, Installed_TestsTheUpdatersRootAndLayout) {
  const auto desktop = updater();
  EXPECT_FALSE(installed(*desktop));
  // The test makes no folder itself, and a stream opened in an absent folder fails silently, so
  // the Updater's root has to exist by now.
  std::ofstream(desktop->root / "PLXClient.exe") << "MZ";
  EXPECT_TRUE(installed(*desktop));
  // Same root, but ANDROID requires preview/profile.json, so the desktop executable does not count
  // as an installation.
  EXPECT_FALSE(installed(*updater(ANDROID)));
}

}  // namespace
}  // namespace pallion
