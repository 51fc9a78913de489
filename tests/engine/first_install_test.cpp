// A first install from the release archive, against a local origin over
// TLS: archives of every shape the format allows, archives that disagree
// with the manifest, and install folders that already hold files.
#include <gtest/gtest.h>

#include <map>

#include "archive_release.hpp"
#include "engine/update_error.hpp"
#include "engine/update_run.hpp"
#include "engine/updater.hpp"
#include "support/digest.hpp"
#include "support/origin.hpp"
#include "support/raw_zip.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_signing.hpp"
#include "support/zip_reader.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::build_zip;
using testbench::RawMember;
using testbench::read_file_text;
using testbench::write_file_bytes;

using Files = std::map<std::string, std::string>;

const Files RELEASE = {
    {"PLXClient.exe", "client 1-0"},
    {"_internal/level.dat", std::string(70000, 'L') + "end"},
    {"duskwander/Mapa/ponte.txt", "a ponte"},
    {"_internal/empty.cfg", ""},
};

// The release as members under the layout's prefix, each by `method`.
std::vector<RawMember> members_of(const Files& files, uint16_t method = zip::METHOD_DEFLATED) {
  std::vector<RawMember> members;
  for (const auto& [name, content] : files)
    members.push_back({.name = "Pallion/" + name, .content = content, .method = method});
  return members;
}

class FirstInstall : public testing::Test {
 protected:
  // Publishes `archive` as the release of `files`: rows without objects,
  // which a first install takes from the whole archive.
  void publish(const Files& files, const std::string& archive) {
    fixture::publish_archive_release(dir.path() / "served", origin, key, files, archive);
  }

  Json run() {
    Updater updater(install(), UpdaterOptions{
                                   .origin = origin.url("/updates/"),
                                   .feed = origin.url(fixture::ARCHIVE_FEED),
                                   .key = testbench::raw_public_key(key),
                                   .ca_bundle = testbench::Certificates::shared().ca_pem,
                               });
    return update(updater);
  }

  // The run's UpdateError text, or "" when it succeeds.
  std::string run_message() {
    try {
      run();
      return "";
    } catch (const UpdateError& e) {
      return e.what();
    }
  }

  // Every regular file of the install folder but the work folder's.
  Files installed() const {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(install())) {
      const std::string name = fs::relative(e.path(), install()).generic_string();
      if (e.is_regular_file() && name.rfind(".kvx-update", 0) != 0)
        files[name] = read_file_text(e.path());
    }
    return files;
  }

  std::vector<std::string> archive_requests() const {
    std::vector<std::string> ranges;
    for (const auto& request : origin.requests()) {
      if (request.target != fixture::ARCHIVE_TARGET) continue;
      std::string range = "(whole)";
      for (const auto& [name, value] : request.headers)
        if (name == "Range") range = value;
      ranges.push_back(range);
    }
    return ranges;
  }

  fs::path install() const { return dir.path() / "install"; }
  fs::path work() const { return install() / ".kvx-update"; }

  TempFolder dir;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  testbench::TestKey key = testbench::make_key();
};

// Archives as other writers make them: the reader takes every member that a
// row names by its central directory entry, whatever else the file holds.
TEST_F(FirstInstall, InstallsTheReleaseFromEveryArchiveShapeTheFormatAllows) {
  struct Shape {
    const char* label;
    std::function<std::string()> archive;
  };
  const std::vector<Shape> shapes = {
      {"deflated members", [] { return build_zip(members_of(RELEASE)).bytes; }},
      {"stored members", [] { return build_zip(members_of(RELEASE, zip::METHOD_STORED)).bytes; }},
      {"every field in ZIP64 records", [] { return build_zip(members_of(RELEASE), true).bytes; }},
      {"data descriptors after every member",
       [] {
         auto members = members_of(RELEASE);
         for (RawMember& m : members) m.descriptor = true;
         return build_zip(members).bytes;
       }},
      {"local headers with extra fields the central directory lacks",
       [] {
         auto members = members_of(RELEASE);
         for (RawMember& m : members)
           m.local_extra = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9);
         return build_zip(members).bytes;
       }},
      {"members no row names, folders and a comment",
       [] {
         auto members = members_of(RELEASE);
         members.insert(members.begin(), {.name = "Pallion/", .content = ""});
         members.insert(members.begin() + 1, {.name = "LEIA-ME.txt", .content = "outside"});
         members.push_back({.name = "Pallion/_internal/extra.dat", .content = "not a row"});
         return build_zip(members, false, "publicado").bytes;
       }},
      {"a repeated name whose last entry is the release's",
       [] {
         auto members = members_of(RELEASE);
         members.insert(members.begin(), {.name = "Pallion/PLXClient.exe", .content = "stale"});
         return build_zip(members).bytes;
       }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.label);
    fs::remove_all(install());
    publish(RELEASE, shape.archive());
    EXPECT_NO_THROW(EXPECT_EQ(run()["changed"], RELEASE.size()));
    EXPECT_EQ(installed(), RELEASE);
    EXPECT_FALSE(fs::exists(work() / (sha256_hex(shape.archive()) + ".zip.part")));
  }
}

// A signed archive whose members disagree with the manifest's rows fails
// with the message of what is wrong, and installs nothing.
TEST_F(FirstInstall, RefusesMembersThatDisagreeWithTheirRows) {
  struct Case {
    const char* label;
    std::string member;  // the content of PLXClient.exe's member
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a member longer than its row", "client 1-0 and more", "Tamanho inválido no pacote."},
      {"a member shorter than its row", "client", "Arquivo corrompido no pacote."},
      {"a member of the right length and other bytes", "client 9-9",
       "Arquivo corrompido no pacote."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(install());
    Files archived = RELEASE;
    archived["PLXClient.exe"] = c.member;
    for (uint16_t method : {zip::METHOD_STORED, zip::METHOD_DEFLATED}) {
      publish(RELEASE, build_zip(members_of(archived, method)).bytes);
      EXPECT_EQ(run_message(), c.message);
      EXPECT_TRUE(installed().empty());
    }
  }
}

TEST_F(FirstInstall, AnArchiveWithoutARowsMemberFailsAsNoEngineFailure) {
  Files archived = RELEASE;
  archived.erase("duskwander/Mapa/ponte.txt");
  publish(RELEASE, build_zip(members_of(archived)).bytes);
  EXPECT_THROW(run(), ZipError);
  EXPECT_TRUE(installed().empty());
}

TEST_F(FirstInstall, AnArchiveOfOtherBytesIsDeletedAndRefused) {
  const std::string archive = build_zip(members_of(RELEASE)).bytes;
  publish(RELEASE, archive);
  std::string other = archive;
  other[10] ^= 1;
  origin.fault("/updates/archives/1-0.zip", {.body = other});
  EXPECT_EQ(run_message(), "O pacote recebido falhou na verificação.");
  EXPECT_FALSE(fs::exists(work() / (sha256_hex(archive) + ".zip.part")));
  EXPECT_TRUE(installed().empty());
}

// A run stopped halfway through the archive left its first bytes; the next
// asks only for the rest.
TEST_F(FirstInstall, ResumesAnArchiveCutShort) {
  const std::string archive = build_zip(members_of(RELEASE)).bytes;
  publish(RELEASE, archive);
  const size_t half = archive.size() / 2;
  write_file_bytes(work() / (sha256_hex(archive) + ".zip.part"), archive.substr(0, half));
  run();
  EXPECT_EQ(installed(), RELEASE);
  EXPECT_EQ(archive_requests(), std::vector<std::string>{"bytes=" + std::to_string(half) + "-" +
                                                         std::to_string(archive.size() - 1)});
}

// What a player keeps in the folder is no part of the release and stays.
TEST_F(FirstInstall, KeepsThePlayersOwnFiles) {
  const Files own = {{"notas.txt", "minhas notas"}, {"duskwander/Mapa/meu.txt", "meu"}};
  for (const auto& [name, content] : own) write_file_bytes(install() / name, content);
  publish(RELEASE, build_zip(members_of(RELEASE)).bytes);
  run();
  Files expected = RELEASE;
  expected.insert(own.begin(), own.end());
  EXPECT_EQ(installed(), expected);
}

// A file of the player's where the release needs a folder: the run refuses,
// naming it, and the file keeps its bytes.
TEST_F(FirstInstall, RefusesAFileWhereTheReleaseNeedsAFolder) {
  write_file_bytes(install() / "duskwander", "meu arquivo");
  publish(RELEASE, build_zip(members_of(RELEASE)).bytes);
  EXPECT_EQ(run_message().rfind("Um arquivo que não é do jogo impede a atualização: duskwander", 0),
            0u);
  EXPECT_EQ(installed(), (Files{{"duskwander", "meu arquivo"}}));
}

}  // namespace
}  // namespace pallion
