/*
 * Puts altered copies of a sample head and manifest through the release checks and compares each
 * outcome as text. A table hands its cases to expect_outcomes, which changes fresh samples and
 * asks outcome for the result. That function checks the manifest twice, as a parsed tree with
 * check_manifest and as text with read_checked_release, and demands the same outcome and the same
 * rows. The remaining tests call the functions directly, for the limit on rows, the order of
 * address checks, the reading of rows and the test for an installed game.
 */
#include "engine/release_manifest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/release_reader.hpp"
#include "engine/update_error.hpp"
#include "manifest_samples.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using namespace testing_manifest;

constexpr const char* PASS = "";
// The own text of a MalformedDocument is not compared. One fixed string takes its place, so the
// tables pin exact words for an UpdateError alone.
constexpr const char* MALFORMED = "(malformed document)";

using Change = std::function<void(Json& head, Json& manifest)>;

// One row of a table. The change receives both documents, because some cases have to alter the
// head and the manifest together to reach the check they are about.
struct CheckCase {
  const char* title;
  Change change;
  std::string expected;  // PASS, MALFORMED or the UpdateError's message
};

// Runs the steps in the order head, address, manifest, and the first to throw decides the outcome.
// An exception of another type is not caught and fails the test.
template <typename Check>
std::string outcome_of(const Json& head, Check check) {
  try {
    check_feed_head(head);
    // The address itself is not used. The call is here because it throws when "manifest" is
    // missing from the head or is not text.
    manifest_address(head);
    check();
    return PASS;
  } catch (const UpdateError& error) {
    return error.what();
  } catch (const MalformedDocument&) {
    return MALFORMED;
  }
}

// The checks of the whole tree; the reader that meets the rows one by one
// must come to the same outcome for the manifest's text, and to the same
// rows when it passes.
std::string outcome(const Json& head, const Json& manifest, const Layout& layout = DESKTOP) {
  RecordingAddressCheck addresses;
  const std::string whole =
      outcome_of(head, [&] { check_manifest(head, manifest, layout, addresses.check()); });
  // Declared outside the lambda to outlive it. If the reader throws, the assignment does not
  // happen and the list stays empty.
  std::vector<ReleaseRow> rows;
  const std::string streamed = outcome_of(head, [&] {
    // The reader gets text and not the tree, so the numbers pass through their written form before
    // they are checked.
    rows = read_checked_release(compact_json(manifest), head, layout, addresses.check()).rows;
  });
  EXPECT_EQ(streamed, whole) << "read row by row";
  if (whole == PASS && streamed == PASS) {
    // release_rows reads a manifest that has been checked, so it is called after both ways have
    // passed.
    const std::vector<ReleaseRow> expected = release_rows(manifest);
    EXPECT_EQ(rows.size(), expected.size());
    // EXPECT_EQ does not stop the function, so the smaller size keeps the loop within both lists
    // when they differ in length.
    for (std::size_t i = 0; i < std::min(rows.size(), expected.size()); ++i) {
      EXPECT_EQ(rows[i].path, expected[i].path);
      EXPECT_EQ(rows[i].sha256, expected[i].sha256);
      EXPECT_EQ(rows[i].transfer_size(), expected[i].transfer_size());
    }
  }
  // If the two outcomes differ, the failure is already on record, and the caller goes on with that
  // of the tree.
  return whole;
}

void expect_outcomes(const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.title);
    // New samples for each case, so one change cannot leak into the next.
    Json head = sample_head();
    Json manifest = sample_manifest();
    c.change(head, manifest);
    EXPECT_EQ(outcome(head, manifest), c.expected);
  }
}

// Gives a reference into the manifest, so assigning to it changes the document. In the sample, row
// 0 is the game client as an object row, and rows 1 and 2 are ranges of the archive. Adding to
// "files" may move the rows, so fetch the reference again afterwards.
Json& row(Json& manifest, int index) {
  return manifest["files"][index];
}

TEST(ReleaseManifest, Sample_Passes) {
  EXPECT_EQ(outcome(sample_head(), sample_manifest()), PASS);
}

TEST(ReleaseManifest, FeedHead_Table) {
  const char* TOO_OLD = "Baixe a versão mais recente do atualizador no site do jogo.";
  const char* BAD_VERSION = "Versão de atualização inválida.";
  // The manifest follows the head, so only the head's checks can fail.
  auto head_only = [](std::function<void(Json&)> change) {
    // The change is captured by copy, because the parameter of head_only is gone when the table
    // runs the lambda.
    return [change](Json& head, Json& manifest) {
      change(head);
      // Without this copy, a head with sequence 0 would fail as belonging to another version
      // instead of passing. A key erased from the head stays in the manifest, which does no harm:
      // the head has failed by then.
      for (const char* key : {"version", "sequence", "protocol"}) {
        if (head.contains(key)) manifest[key] = head[key];
      }
    };
  };
  // The protocol is compared by value, so 2.0 passes, while "2" and true do not. The sequence must
  // be an integer by type, so 5.0 fails, but its sign is free. A missing version is an invalid
  // one, whereas a version that is a number makes the document malformed.
  expect_outcomes({
      {"protocol 2.0 is 2", head_only([](Json& h) { h["protocol"] = 2.0; }), PASS},
      {"protocol 3", head_only([](Json& h) { h["protocol"] = 3; }), TOO_OLD},
      {"protocol 1", head_only([](Json& h) { h["protocol"] = 1; }), TOO_OLD},
      {"protocol as text", head_only([](Json& h) { h["protocol"] = "2"; }), TOO_OLD},
      {"protocol true", head_only([](Json& h) { h["protocol"] = true; }), TOO_OLD},
      {"protocol missing", head_only([](Json& h) { h.erase("protocol"); }), TOO_OLD},
      {"protocol before version", head_only([](Json& h) {
         // Both fields are wrong and the protocol's message wins. A launcher that meets another
         // protocol thus gives the advice to update, even if it cannot make sense of the version.
         h["protocol"] = 3;
         h["version"] = "bad version";
       }),
       TOO_OLD},
      {"version with a space", head_only([](Json& h) { h["version"] = "1 0"; }), BAD_VERSION},
      {"version with a dot", head_only([](Json& h) { h["version"] = "1.0"; }), BAD_VERSION},
      {"version non-ASCII", head_only([](Json& h) { h["version"] = "versão"; }), BAD_VERSION},
      {"version empty", head_only([](Json& h) { h["version"] = ""; }), BAD_VERSION},
      {"version missing", head_only([](Json& h) { h.erase("version"); }), BAD_VERSION},
      {"version one dash", head_only([](Json& h) { h["version"] = "-"; }), PASS},
      {"version a number", head_only([](Json& h) { h["version"] = 5; }), MALFORMED},
      {"sequence 5.0", head_only([](Json& h) { h["sequence"] = 5.0; }), BAD_VERSION},
      {"sequence true", head_only([](Json& h) { h["sequence"] = true; }), BAD_VERSION},
      {"sequence text", head_only([](Json& h) { h["sequence"] = "5"; }), BAD_VERSION},
      {"sequence missing", head_only([](Json& h) { h.erase("sequence"); }), BAD_VERSION},
      {"sequence negative", head_only([](Json& h) { h["sequence"] = -3; }), PASS},
      {"sequence 0", head_only([](Json& h) { h["sequence"] = 0; }), PASS},
      {"manifest missing", [](Json& h, Json&) { h.erase("manifest"); }, MALFORMED},
      {"manifest not text", [](Json& h, Json&) { h["manifest"] = 1; }, MALFORMED},
      {"head not an object", [](Json& h, Json&) { h = Json::array(); }, MALFORMED},
  });
}

TEST(ReleaseManifest, FeedHead_ParsedIntegersAndReals) {
  // Only the written form decides: 5 is an integer, 5.0 and 5e0 are not.
  for (const char* text : {R"({"protocol":2,"version":"v","sequence":5.0})",
                           R"({"protocol":2,"version":"v","sequence":5e0})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(check_feed_head(parse_json_text(text)), UpdateError);
  }
  // The protocol may be written as a real. This head has no "manifest" either, which shows that
  // manifest_address, and not this check, looks for it.
  EXPECT_NO_THROW(
      check_feed_head(parse_json_text(R"({"protocol":2.0,"version":"v","sequence":5})")));
}

TEST(ReleaseManifest, ManifestAddress_IsTheHeadsManifest) {
  EXPECT_EQ(manifest_address(sample_head()), ORIGIN_BASE + "manifests/42.json");
}

TEST(ReleaseManifest, VersionMatch_Table) {
  const char* OTHER = "Manifesto de outra versão.";
  // Numbers are compared by value here, so 42.0 in the manifest matches 42 in the head, unlike the
  // sequence of the head itself, which has to be an integer. Text with the same digits does not
  // match, and a missing field counts as another version, not as a malformed document.
  expect_outcomes({
      {"other version", [](Json&, Json& m) { m["version"] = "2024-07-c"; }, OTHER},
      {"other sequence", [](Json&, Json& m) { m["sequence"] = 41; }, OTHER},
      {"sequence as text", [](Json&, Json& m) { m["sequence"] = "42"; }, OTHER},
      {"sequence 42.0 equals 42", [](Json&, Json& m) { m["sequence"] = 42.0; }, PASS},
      {"protocol 2.0 equals 2", [](Json&, Json& m) { m["protocol"] = 2.0; }, PASS},
      {"protocol missing", [](Json&, Json& m) { m.erase("protocol"); }, OTHER},
      {"version missing", [](Json&, Json& m) { m.erase("version"); }, OTHER},
      {"sequence true against 1",
       [](Json& h, Json& m) {
         // The head is set to 1 so that a comparison which takes true for 1 would let this case
         // pass.
         h["sequence"] = 1;
         m["sequence"] = true;
       },
       OTHER},
      {"not an object", [](Json&, Json& m) { m = Json("text"); }, MALFORMED},
  });
}

TEST(ReleaseManifest, Archive_Table) {
  const char* BAD = "Arquivo de atualização inválido.";
  // The kind of failure depends on the field. A missing key is malformed for "url", "bytes" and
  // "sha256" alike. With a wrong type, "url" and "sha256" are malformed too, but "bytes" gives the
  // message about an invalid file.
  expect_outcomes({
      {"null archive without range rows",
       [](Json&, Json& m) {
         m["archive"] = nullptr;
         // The sample's range rows need an archive, so an object row has to replace them before
         // the archive can be null.
         m["files"] = Json::array({object_row("PLXClient.exe")});
       },
       PASS},
      {"no archive without range rows",
       [](Json&, Json& m) {
         m.erase("archive");
         m["files"] = Json::array({object_row("PLXClient.exe")});
       },
       PASS},
      {"bytes 0", [](Json&, Json& m) { m["archive"]["bytes"] = 0; }, BAD},
      {"bytes negative", [](Json&, Json& m) { m["archive"]["bytes"] = -1; }, BAD},
      {"bytes 32 GiB",
       [](Json&, Json& m) {
         // The highest size that passes: 32 times 2^30 is 34359738368. The next case adds one byte
         // and fails.
         m["archive"]["bytes"] = 34359738368;
         m["files"] = Json::array({object_row("PLXClient.exe")});
       },
       PASS},
      {"bytes 32 GiB + 1", [](Json&, Json& m) { m["archive"]["bytes"] = 34359738369; }, BAD},
      {"bytes real", [](Json&, Json& m) { m["archive"]["bytes"] = 1000.0; }, BAD},
      {"bytes text", [](Json&, Json& m) { m["archive"]["bytes"] = "1000"; }, BAD},
      {"sha256 upper case", [](Json&, Json& m) { m["archive"]["sha256"] = std::string(64, 'A'); },
       BAD},
      {"sha256 63 digits", [](Json&, Json& m) { m["archive"]["sha256"] = std::string(63, 'a'); },
       BAD},
      {"sha256 not hex", [](Json&, Json& m) { m["archive"]["sha256"] = std::string(64, 'g'); },
       BAD},
      {"url on another host",
       [](Json&, Json& m) { m["archive"]["url"] = "https://elsewhere.test/updates/a.zip"; },
       "Endereço não autorizado para atualização."},
      {"url with a dot-dot segment",
       [](Json&, Json& m) { m["archive"]["url"] = ORIGIN_BASE + "a/../b.zip"; },
       "Endereço inválido."},
      {"address before bytes",
       [](Json&, Json& m) {
         // Two faults in one archive: the message about the address shows that it is checked
         // before the size.
         m["archive"]["url"] = "https://elsewhere.test/a.zip";
         m["archive"]["bytes"] = 0;
       },
       "Endereço não autorizado para atualização."},
      {"a list", [](Json&, Json& m) { m["archive"] = Json::array(); }, MALFORMED},
      {"lacks url", [](Json&, Json& m) { m["archive"].erase("url"); }, MALFORMED},
      {"lacks bytes", [](Json&, Json& m) { m["archive"].erase("bytes"); }, MALFORMED},
      {"lacks sha256", [](Json&, Json& m) { m["archive"].erase("sha256"); }, MALFORMED},
      {"url not text", [](Json&, Json& m) { m["archive"]["url"] = 1; }, MALFORMED},
      {"sha256 not text", [](Json&, Json& m) { m["archive"]["sha256"] = 1; }, MALFORMED},
  });
}

TEST(ReleaseManifest, FileList_Table) {
  const char* BAD = "Lista de arquivos inválida.";
  // A "files" that is present but no list, null included, has its own message. A missing key, or a
  // row that is not an object, is malformed.
  expect_outcomes({
      {"an object", [](Json&, Json& m) { m["files"] = Json::object(); }, BAD},
      {"null", [](Json&, Json& m) { m["files"] = nullptr; }, BAD},
      {"missing", [](Json&, Json& m) { m.erase("files"); }, MALFORMED},
      {"a row that is text", [](Json&, Json& m) { m["files"].push_back("x"); }, MALFORMED},
  });
}

TEST(ReleaseManifest, FileList_AtMostOneHundredThousandRows) {
  Json manifest = sample_manifest();
  // No range rows are left after the next line, so the manifest is valid without an archive.
  manifest.erase("archive");
  // The reference points into the manifest, so the rows added through it below are rows of the
  // document under test.
  Json& files = manifest["files"] = Json::array({object_row("PLXClient.exe")});
  const Json model = object_row("_internal/f");
  while (files.size() < 100000) {
    files.push_back(model);
    // The size already counts the new row, so the names run from "_internal/f2" to
    // "_internal/f100000". They must differ, or the check for duplicates would fail first.
    files.back()["path"] = "_internal/f" + std::to_string(files.size());
  }
  // Accepts every address, which leaves the number of rows as the thing being tested.
  const AddressCheck any_address = [](const std::string&) {};
  // Exactly 100000 rows, the game client among them, must still pass.
  EXPECT_NO_THROW(check_manifest(sample_head(), manifest, DESKTOP, any_address));
  files.push_back(model);
  // Another new name, so row 100001 is valid in itself and what fails is the count.
  files.back()["path"] = "_internal/one-more";
  try {
    check_manifest(sample_head(), manifest, DESKTOP, any_address);
    ADD_FAILURE() << "100001 rows passed";
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), "Lista de arquivos inválida.");
  }
}

TEST(ReleaseManifest, RowPathAndHash_Table) {
  const char* DUPLICATE = "Arquivo duplicado no manifesto.";
  const char* HASH_BAD = "Hash inválido.";
  // The four path rules have different messages, so each case shows which rule refused the name. A
  // path that is not text falls under the first rule, whereas a hash that is not text makes the
  // document malformed.
  expect_outcomes({
      {"path refused by rule 1", [](Json&, Json& m) { row(m, 1)["path"] = "_internal\\a"; },
       "Nome de arquivo inválido na atualização."},
      {"path not text", [](Json&, Json& m) { row(m, 1)["path"] = 7; },
       "Nome de arquivo inválido na atualização."},
      {"path refused by rule 2", [](Json&, Json& m) { row(m, 1)["path"] = "_internal//a"; },
       "Caminho inválido na atualização."},
      {"path refused by rule 3", [](Json&, Json& m) { row(m, 1)["path"] = "_internal/aux.x"; },
       "Nome reservado na atualização."},
      {"path refused by rule 4", [](Json&, Json& m) { row(m, 1)["path"] = "readme.txt"; },
       "Arquivo fora da instalação do jogo."},
      {"same path twice",
       [](Json&, Json& m) { m["files"].push_back(object_row("_internal/a.dll")); }, DUPLICATE},
      {"paths differing in letter case",
       [](Json&, Json& m) { m["files"].push_back(object_row("_internal/A.DLL")); }, DUPLICATE},
      {"paths differing in ß against ss",
       [](Json&, Json& m) {
         // Plain lower case would keep these two apart. Full case folding turns ß into ss, so both
         // become "_internal/strasse" and collide.
         m["files"].push_back(object_row("_internal/straße"));
         m["files"].push_back(object_row("_internal/STRASSE"));
       },
       DUPLICATE},
      {"duplicate before its bad hash",
       [](Json&, Json& m) {
         // The row repeats a path and has a bad hash. The message about the duplicate shows that
         // the path is settled first.
         Json again = object_row("_internal/a.dll");
         again["sha256"] = "x";
         m["files"].push_back(again);
       },
       DUPLICATE},
      {"hash upper case", [](Json&, Json& m) { row(m, 0)["sha256"] = std::string(64, 'F'); },
       HASH_BAD},
      {"hash 65 digits", [](Json&, Json& m) { row(m, 0)["sha256"] = std::string(65, 'a'); },
       HASH_BAD},
      {"hash empty", [](Json&, Json& m) { row(m, 0)["sha256"] = ""; }, HASH_BAD},
      {"row lacks path", [](Json&, Json& m) { row(m, 1).erase("path"); }, MALFORMED},
      {"row lacks sha256", [](Json&, Json& m) { row(m, 1).erase("sha256"); }, MALFORMED},
      {"sha256 not text", [](Json&, Json& m) { row(m, 1)["sha256"] = 5; }, MALFORMED},
      {"row is a list", [](Json&, Json& m) { row(m, 1) = Json::array(); }, MALFORMED},
  });
}

TEST(ReleaseManifest, ObjectRow_Table) {
  const char* BAD = "Arquivo de atualização inválido.";
  // The limit for both sizes is 8 times 2^30, 8589934592, and one byte more fails. The method is
  // compared by value, so 8.0 counts as 8, but false does not count as 0. A null "object" still
  // makes an object row: it gives this message and not the one for ranges.
  expect_outcomes({
      {"sizes 0",
       [](Json&, Json& m) {
         // An empty file is a valid one, so zero is allowed for both sizes here, unlike the
         // archive's "bytes".
         row(m, 0)["size"] = 0;
         row(m, 0)["objectSize"] = 0;
       },
       PASS},
      {"size 8 GiB", [](Json&, Json& m) { row(m, 0)["size"] = 8589934592; }, PASS},
      {"size 8 GiB + 1", [](Json&, Json& m) { row(m, 0)["size"] = 8589934593; }, BAD},
      {"objectSize 8 GiB + 1", [](Json&, Json& m) { row(m, 0)["objectSize"] = 8589934593; }, BAD},
      {"size negative", [](Json&, Json& m) { row(m, 0)["size"] = -1; }, BAD},
      {"size real", [](Json&, Json& m) { row(m, 0)["size"] = 10.0; }, BAD},
      {"size missing", [](Json&, Json& m) { row(m, 0).erase("size"); }, BAD},
      {"objectSize missing", [](Json&, Json& m) { row(m, 0).erase("objectSize"); }, BAD},
      {"method 0", [](Json&, Json& m) { row(m, 0)["method"] = 0; }, PASS},
      {"method 8.0", [](Json&, Json& m) { row(m, 0)["method"] = 8.0; }, PASS},
      {"method 1", [](Json&, Json& m) { row(m, 0)["method"] = 1; }, BAD},
      {"method false", [](Json&, Json& m) { row(m, 0)["method"] = false; }, BAD},
      {"method missing", [](Json&, Json& m) { row(m, 0).erase("method"); }, BAD},
      {"object null", [](Json&, Json& m) { row(m, 0)["object"] = nullptr; }, BAD},
      {"object a number", [](Json&, Json& m) { row(m, 0)["object"] = 3; }, BAD},
      {"object on another host",
       [](Json&, Json& m) { row(m, 0)["object"] = "https://elsewhere.test/updates/o"; },
       "Endereço não autorizado para atualização."},
      {"object with a dot-dot segment",
       [](Json&, Json& m) { row(m, 0)["object"] = ORIGIN_BASE + "objects/../o"; },
       "Endereço inválido."},
      {"object rows need no archive",
       [](Json&, Json& m) {
         // Object rows bring their own addresses, so without range rows nothing refers to the
         // archive.
         m.erase("archive");
         m["files"] = Json::array({object_row("PLXClient.exe"), object_row("_internal/x")});
       },
       PASS},
  });
}

TEST(ReleaseManifest, RangeRow_Table) {
  const char* BAD = "Trecho de arquivo inválido.";
  // Row 2 of the sample starts at 600 and takes 400 bytes, which ends exactly at the archive's
  // 1000. With 401 it would end at 1001 and fails.
  expect_outcomes({
      {"no archive", [](Json&, Json& m) { m.erase("archive"); }, BAD},
      {"null archive", [](Json&, Json& m) { m["archive"] = nullptr; }, BAD},
      {"one byte past the archive", [](Json&, Json& m) { row(m, 2)["compressedSize"] = 401; }, BAD},
      {"offset past the archive",
       [](Json&, Json& m) {
         // No bytes are read, but a start at 1001 is already beyond the end at 1000.
         row(m, 2)["offset"] = 1001;
         row(m, 2)["compressedSize"] = 0;
       },
       BAD},
      {"offset so large the sum would wrap",
       [](Json&, Json& m) {
         // This is the largest 64-bit value. Adding 2 wraps round to 1, which would seem to lie
         // within the 1000 bytes, so the check must not trust a plain sum.
         row(m, 2)["offset"] = 18446744073709551615ULL;
         row(m, 2)["compressedSize"] = 2;
       },
       BAD},
      {"empty body at the end",
       [](Json&, Json& m) {
         // The counterpart of the case at 1001: a start at 1000 with no bytes ends at 1000, which
         // is still inside.
         row(m, 2)["offset"] = 1000;
         row(m, 2)["compressedSize"] = 0;
       },
       PASS},
      {"size 8 GiB + 1", [](Json&, Json& m) { row(m, 1)["size"] = 8589934593; }, BAD},
      {"size negative", [](Json&, Json& m) { row(m, 1)["size"] = -1; }, BAD},
      {"offset negative", [](Json&, Json& m) { row(m, 1)["offset"] = -1; }, BAD},
      {"offset real", [](Json&, Json& m) { row(m, 1)["offset"] = 0.0; }, BAD},
      {"offset missing", [](Json&, Json& m) { row(m, 1).erase("offset"); }, BAD},
      {"compressedSize missing", [](Json&, Json& m) { row(m, 1).erase("compressedSize"); }, BAD},
      {"size missing", [](Json&, Json& m) { row(m, 1).erase("size"); }, BAD},
      {"method 9", [](Json&, Json& m) { row(m, 1)["method"] = 9; }, BAD},
      {"method 8.0", [](Json&, Json& m) { row(m, 1)["method"] = 8.0; }, PASS},
      {"method missing", [](Json&, Json& m) { row(m, 1).erase("method"); }, MALFORMED},
  });
}

TEST(ReleaseManifest, RequiredFile_Table) {
  expect_outcomes({
      {"no game client", [](Json&, Json& m) { m["files"].erase(0); },
       "O executável do jogo está ausente."},
      {"game client in other letter case counts",
       [](Json&, Json& m) {
         row(m, 0)["path"] = "_internal/x";
         m["files"].push_back(object_row("PLXClient.exe"));
       },
       PASS},
  });
}

TEST(ReleaseManifest, AndroidLayout_AppliesItsNamesAndMissingMessage) {
  Json manifest = sample_manifest();
  // Both names fit the Android layout, and the range lies within the sample's archive, so what is
  // left to fail is the required file.
  manifest["files"] = Json::array({object_row("connection.json"), range_row("server/x", 0, 10)});
  EXPECT_EQ(outcome(sample_head(), manifest, ANDROID),
            "A atualização não contém os arquivos essenciais do jogo.");
  // The required name is "preview/profile.json"; letter case does not count when it is looked up
  // among the rows.
  manifest["files"].push_back(object_row("preview/Profile.JSON"));
  EXPECT_EQ(outcome(sample_head(), manifest, ANDROID), PASS);
  // The manifest that just passed for Android fails for the desktop, so the allowed names come
  // from the layout and not from the document.
  EXPECT_EQ(outcome(sample_head(), manifest, DESKTOP), "Arquivo fora da instalação do jogo.");
}

TEST(ReleaseManifest, CheckManifest_AsksAboutTheArchiveAndEveryObjectInOrder) {
  RecordingAddressCheck addresses;
  Json manifest = sample_manifest();
  manifest["files"].push_back(object_row("_internal/z"));
  // Called directly, because outcome would run two checks on one recorder and so mix their
  // addresses.
  check_manifest(sample_head(), manifest, DESKTOP, addresses.check());
  // The archive comes first, then the object rows in the order of the list. The two range rows
  // between them have no address of their own and are not asked about.
  EXPECT_EQ(addresses.asked, (std::vector<std::string>{ORIGIN_BASE + "archives/42.zip",
                                                       ORIGIN_BASE + "objects/PLXClient.exe",
                                                       ORIGIN_BASE + "objects/_internal/z"}));
}

TEST(ReleaseManifest, ReleaseRows_ReadACheckedManifest) {
  Json manifest = sample_manifest();
  row(manifest, 1)["packPatch"] = ORIGIN_BASE + "packs/a.json";
  // A real that passed the check must come out as the integer 8 in the row.
  row(manifest, 0)["method"] = 8.0;
  const auto archive = release_archive(manifest);
  // Stops the test here if there is no archive, since the lines below dereference it.
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->url, ORIGIN_BASE + "archives/42.zip");
  EXPECT_EQ(archive->bytes, 1000u);
  EXPECT_EQ(archive->sha256, HASH);

  const std::vector<ReleaseRow> rows = release_rows(manifest);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].is_object());
  EXPECT_EQ(rows[0].path, "PLXClient.exe");
  EXPECT_EQ(rows[0].object, ORIGIN_BASE + "objects/PLXClient.exe");
  EXPECT_EQ(rows[0].size, 10u);
  // For an object row the transfer is "objectSize", 7 bytes, and not the 10 bytes of the file. For
  // the range row below it is "compressedSize", 400.
  EXPECT_EQ(rows[0].transfer_size(), 7u);
  EXPECT_EQ(rows[0].method, 8);
  EXPECT_FALSE(rows[0].pack_patch);
  EXPECT_FALSE(rows[2].is_object());
  EXPECT_EQ(rows[2].offset, 600u);
  EXPECT_EQ(rows[2].transfer_size(), 400u);
  EXPECT_EQ(rows[2].method, 0);
  EXPECT_EQ(rows[1].pack_patch, ORIGIN_BASE + "packs/a.json");

  manifest.erase("archive");
  // A manifest without an archive gives an empty optional and does not throw.
  EXPECT_FALSE(release_archive(manifest));
  // "packPatch" may be absent, as in row 0, but if present it has to be text.
  row(manifest, 1)["packPatch"] = 1;
  EXPECT_THROW(release_rows(manifest), MalformedDocument);
}

TEST(ReleaseManifest, Installed_NeedsTheRequiredFileAsARegularFile) {
  TempFolder temp;
  const fs::path root = temp.path();
  EXPECT_FALSE(installed(root));
  // A folder with the right name, which a mere test for existence would accept.
  fs::create_directory(root / "PLXClient.exe");
  EXPECT_FALSE(installed(root)) << "a folder is not the game client";
  // The folder has to go first, since a file cannot be created under a name that a folder holds.
  fs::remove(root / "PLXClient.exe");
  // Two bytes are enough, so the content is not judged. The temporary stream closes at the end of
  // the statement, before installed looks at the file.
  std::ofstream(root / "PLXClient.exe") << "MZ";
  EXPECT_TRUE(installed(root));

  // The desktop's file is there, but the Android layout asks for another one. Without a second
  // argument, installed looked for the desktop's.
  EXPECT_FALSE(installed(root, ANDROID));
  fs::create_directories(root / "preview");
  std::ofstream(root / "preview" / "profile.json") << "{}";
  EXPECT_TRUE(installed(root, ANDROID));
}

}  // namespace
}  // namespace pallion
