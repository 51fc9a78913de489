/*
 * Lays out an install folder as an interrupted apply could leave it, runs recover on it and
 * compares what is then on disk. Interrupted owns a temporary folder and an Updater over it, and
 * journal_of joins the pieces from operation into the text that goes to "transaction.json" in the
 * work folder. From there recover reads the journal and puts files from "backup-<version>" back
 * under the root. A finished recovery deletes the journal, while a refused one throws and must
 * leave it in place, so most tests end by looking for it.
 */
#include "engine/recover.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/update_error.hpp"
#include "release_fixture.hpp"
#include "support/digest.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;

// An install folder with a journal written by hand, to put the recovery in
// each situation an interrupted apply can leave.
struct Interrupted {
  // The order of the members matters. make_updater reads temp and its callback writes to progress,
  // so both must exist before updater, and work and root are copied from the finished updater.
  // Destruction runs backwards, so the updater is gone before its folder is.
  TempFolder temp;
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> progress;
  std::unique_ptr<Updater> updater = make_updater();
  fs::path work = updater->work;
  fs::path root = updater->root;

  std::unique_ptr<Updater> make_updater() {
    UpdaterOptions options;
    options.origin = "http://127.0.0.1/updates/";
    // The callback holds this, so an Interrupted has to stay where it was built: a moved or copied
    // one would still report into the first.
    options.progress = [this](const std::string& message, std::int64_t done, std::int64_t total) {
      progress.emplace_back(message, done, total);
    };
    return std::make_unique<Updater>(temp.path() / "game", std::move(options));
  }

  // Takes raw text and not a Json value, so that a test can also write a journal that does not
  // parse.
  void journal(const std::string& text) { fixture::write_file_at(work, "transaction.json", text); }
  bool journal_stays() const { return fs::exists(work / "transaction.json"); }
};

// Builds one entry of the journal. An empty sha256 becomes null, the mark of a removal:
// operation("a", false, "") gives {"path":"a","existed":false,"sha256":null}. The path is pasted
// in without escaping, so it must hold no quote or backslash.
std::string operation(const std::string& path, bool existed, const std::string& sha256) {
  return "{\"path\":\"" + path + "\",\"existed\":" + (existed ? "true" : "false") +
         ",\"sha256\":" + (sha256.empty() ? "null" : "\"" + sha256 + "\"") + "}";
}

std::string journal_of(const std::string& version, bool state_existed,
                       const std::vector<std::string>& operations) {
  std::string text = "{\"version\":\"" + version +
                     "\",\"stateExisted\":" + (state_existed ? "true" : "false") +
                     ",\"operations\":[";
  // The comma goes before every entry but the first, so an empty list still gives valid JSON,
  // "operations":[].
  for (std::size_t i = 0; i < operations.size(); ++i) text += (i ? "," : "") + operations[i];
  return text + "]}";
}

TEST(Recover, NoJournal_DoesNothing) {
  Interrupted folder;
  fixture::write_file_at(folder.work, "installed.json", "{\"version\":\"v1\"}");
  // A backup folder without a journal is no reason to restore: the file in it must not turn up
  // under the root.
  fixture::write_file_at(folder.work / "backup-v1", "PLXClient.exe", "leftover");
  recover(*folder.updater);
  EXPECT_EQ(fixture::read_file_at(folder.work / "installed.json"), "{\"version\":\"v1\"}");
  EXPECT_EQ(fixture::installed_files(*folder.updater), FileSet{});
  EXPECT_TRUE(folder.progress.empty());
}

TEST(Recover, UndoesEveryKindOfOperation_LastFirst) {
  Interrupted folder;
  // Held in a variable because the journal needs the hash of the very bytes that are written to
  // the file.
  const std::string fresh = "a file the apply created";
  // Moved aside and replaced; moved aside only (a removal); created where
  // nothing was; a removal that found nothing; not reached yet.
  fixture::write_file_at(folder.work / "backup-v2", "PLXClient.exe", "old client");
  fixture::write_file_at(folder.root, "PLXClient.exe", "new client");
  fixture::write_file_at(folder.work / "backup-v2", "_internal/old.dat", "old data");
  fixture::write_file_at(folder.root, "_internal/new/n.dat", fresh);
  fixture::write_file_at(folder.root, "client.json", "not reached");
  fixture::write_file_at(folder.root, "_internal/user.cfg", "the player's");
  // The state to go back to. With stateExisted true, its bytes must replace those of
  // "installed.json".
  fixture::write_file_at(folder.work, "previous-installed.json", "{\"version\":\"v1\"}");
  fixture::write_file_at(folder.work, "installed.json", "{\"version\":\"v2\"}");
  // A hash stands for content the apply puts in place, null for a removal, and existed tells
  // whether a backup is to be expected. The entry for "client.json" expects one that is not there,
  // which means the apply had not come to it: the file stays, although its hash is not the one in
  // the journal.
  folder.journal(journal_of(
      "v2", true,
      {operation("PLXClient.exe", true, sha256_hex("new client")),
       operation("_internal/new/n.dat", false, sha256_hex(fresh)),
       operation("_internal/gone.dat", false, ""), operation("_internal/old.dat", true, ""),
       operation("client.json", true, sha256_hex("new json"))}));

  recover(*folder.updater);

  // "_internal/new/n.dat" is gone because the apply created it, and "_internal/user.cfg" stays
  // because no operation names it.
  EXPECT_EQ(fixture::installed_files(*folder.updater),
            (FileSet{{"PLXClient.exe", "old client"},
                     {"_internal/old.dat", "old data"},
                     {"_internal/user.cfg", "the player's"},
                     {"client.json", "not reached"}}));
  EXPECT_EQ(fixture::read_file_at(folder.work / "installed.json"), "{\"version\":\"v1\"}");
  // The saved state is copied and not moved, so a recovery that is cut off can read it again.
  EXPECT_TRUE(fs::exists(folder.work / "previous-installed.json"));
  EXPECT_FALSE(folder.journal_stays());
  // Both backups were moved back out. An empty set also fits a folder that no longer exists.
  EXPECT_EQ(fixture::files_under(folder.work / "backup-v2"), FileSet{});
  // Five operations still give one progress message, and it carries no amounts.
  ASSERT_EQ(folder.progress.size(), 1u);
  EXPECT_EQ(folder.progress[0],
            std::make_tuple(std::string("Restaurando uma atualização interrompida…"), 0, 0));
}

TEST(Recover, StateDidNotExist_DeletesTheStateFile) {
  Interrupted folder;
  fixture::write_file_at(folder.work, "installed.json", "{\"version\":\"v1\"}");
  // A saved state is present on purpose. With stateExisted false it must be ignored, and
  // "installed.json" deleted instead of restored to v0.
  fixture::write_file_at(folder.work, "previous-installed.json", "{\"version\":\"v0\"}");
  folder.journal(journal_of("v1", false, {}));
  recover(*folder.updater);
  EXPECT_FALSE(fs::exists(folder.work / "installed.json"));
  EXPECT_FALSE(folder.journal_stays());
}

TEST(Recover, RunTwice_TheSecondFindsNothingToDo) {
  Interrupted folder;
  fixture::write_file_at(folder.work / "backup-v2", "PLXClient.exe", "old client");
  fixture::write_file_at(folder.root, "PLXClient.exe", "new client");
  const std::string journal =
      journal_of("v2", false, {operation("PLXClient.exe", true, sha256_hex("new client"))});
  folder.journal(journal);
  recover(*folder.updater);
  // As if the first recovery had been cut off before deleting the journal.
  folder.journal(journal);
  // By now the backup has been moved back, and the client's content no longer has the hash in the
  // journal. With existed true and no backup left, the operation counts as undone, so the restored
  // file must be neither deleted nor refused.
  recover(*folder.updater);
  EXPECT_EQ(fixture::installed_files(*folder.updater), (FileSet{{"PLXClient.exe", "old client"}}));
  EXPECT_FALSE(folder.journal_stays());
}

// What the recovery must refuse to delete, and what it leaves behind.
TEST(Recover, FileChangedSinceTheApply_StopsAndKeepsTheJournal) {
  struct Case {
    const char* what;
    std::string operation;
    bool folder_instead_of_file;
  };
  // The hash of content that is never written here: the files below hold "someone's", so they
  // cannot pass for the apply's own.
  const std::string applied = sha256_hex("applied content");
  const std::vector<Case> cases = {
      {"rewritten since", operation("_internal/n.dat", false, applied), false},
      {"a file where a removal found nothing", operation("_internal/n.dat", false, ""), false},
      {"a folder where the apply made a file", operation("_internal/n.dat", false, applied), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Interrupted folder;
    if (c.folder_instead_of_file) {
      // Writing a file below "n.dat" makes "n.dat" itself a folder, in the place where the journal
      // expects a file.
      fixture::write_file_at(folder.root, "_internal/n.dat/inner", "someone's");
    } else {
      fixture::write_file_at(folder.root, "_internal/n.dat", "someone's");
    }
    // The first operation, undone last, meets the changed file after the
    // second has already been undone.
    fixture::write_file_at(folder.work / "backup-v2", "PLXClient.exe", "old client");
    fixture::write_file_at(folder.root, "PLXClient.exe", "new client");
    folder.journal(journal_of(
        "v2", false, {c.operation, operation("PLXClient.exe", true, sha256_hex("new client"))}));
    try {
      recover(*folder.updater);
      ADD_FAILURE() << "the recovery deleted a file that was not the apply's";
    } catch (const UpdateError& error) {
      EXPECT_STREQ(error.what(),
                   "Arquivo alterado durante a recuperação; feche o jogo e tente novamente.");
    }
    // The journal has to outlive the refusal, or a later run would not know that there is work
    // left to undo.
    EXPECT_TRUE(folder.journal_stays());
    // The client is the second operation, so finding it restored shows that the undo began at the
    // end of the list.
    EXPECT_EQ(fixture::read_file_at(folder.root / "PLXClient.exe"), "old client");
    // Holds for the file and for the folder alike: what the apply did not write is still there.
    EXPECT_TRUE(fs::exists(folder.root / "_internal" / "n.dat"));
  }
}

// A power loss keeps a rename and drops the renamed file's content when
// that content never reached storage: the file the apply put in place is
// left empty, or of its size and all zero bytes on a file system that keeps
// the size. Neither holds anybody's data, so the recovery goes on.
TEST(Recover, FileThatAPowerLossEmptied_IsTheApplysAndGoes) {
  const std::string fresh = "a file the apply created";
  // Two remains of the same file: nothing, and 24 zero bytes, which is the length of the content
  // above. Neither has the hash in the journal, so the hash alone cannot decide.
  for (const std::string& left : {std::string(), std::string(fresh.size(), '\0')}) {
    SCOPED_TRACE(left.size());
    Interrupted folder;
    fixture::write_file_at(folder.root, "_internal/new/n.dat", left);
    fixture::write_file_at(folder.work / "backup-v2", "PLXClient.exe", "old client");
    // The replaced client was emptied too. It has a backup, so the old content comes back instead
    // of the file just going away.
    fixture::write_file_at(folder.root, "PLXClient.exe", "");
    folder.journal(journal_of("v2", false,
                              {operation("_internal/new/n.dat", false, sha256_hex(fresh)),
                               operation("PLXClient.exe", true, sha256_hex("new client"))}));
    recover(*folder.updater);
    EXPECT_EQ(fixture::installed_files(*folder.updater),
              (FileSet{{"PLXClient.exe", "old client"}}));
    EXPECT_FALSE(folder.journal_stays());
  }
}

TEST(Recover, VersionThatNamesNoFolder_FailsAndKeepsTheJournal) {
  // The version becomes part of a folder's name, as in "backup-v2", so a separator or ".." in it
  // would lead elsewhere. The list also has an empty version, a space, a dot and a letter outside
  // ASCII.
  for (const char* version : {"", "v 2", "../v2", "v2/x", "v\xC3\xA9", "v.2"}) {
    SCOPED_TRACE(version);
    Interrupted folder;
    // There are no operations, so the version is what the recovery has to refuse.
    folder.journal(journal_of(version, false, {}));
    try {
      recover(*folder.updater);
      ADD_FAILURE() << "the recovery took the version";
    } catch (const UpdateError& error) {
      EXPECT_STREQ(error.what(), "Transação de atualização inválida.");
    }
    EXPECT_TRUE(folder.journal_stays());
  }
}

TEST(Recover, JournalNotJsonOrLackingAKey_FailsWithoutAnEngineMessage) {
  // Text that is empty, cut short or not an object comes first, then journals that lack one of the
  // top keys, and last operations without "existed" or without "path".
  const std::vector<std::string> journals = {
      "",
      "{\"version\":\"v2\"",
      "[]",
      "{\"stateExisted\":false,\"operations\":[]}",
      "{\"version\":\"v2\",\"operations\":[]}",
      "{\"version\":\"v2\",\"stateExisted\":false}",
      "{\"version\":\"v2\",\"stateExisted\":false,\"operations\":[{\"path\":\"client.json\"}]}",
      "{\"version\":\"v2\",\"stateExisted\":false,\"operations\":[{\"existed\":true,"
      "\"sha256\":null}]}",
  };
  for (const std::string& journal : journals) {
    SCOPED_TRACE(journal);
    Interrupted folder;
    folder.journal(journal);
    // The handler for UpdateError stands before the general one, which would otherwise take such
    // an error for the expected outcome.
    try {
      recover(*folder.updater);
      ADD_FAILURE() << "the recovery took the journal";
    } catch (const UpdateError& error) {
      ADD_FAILURE() << "an engine message: " << error.what();
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(folder.journal_stays());
  }
}

TEST(Recover, NameOutsideThePathRules_FailsBeforeMovingAnything) {
  Interrupted folder;
  fixture::write_file_at(folder.work / "backup-v2", "PLXClient.exe", "old client");
  fixture::write_file_at(folder.root, "PLXClient.exe", "new client");
  // Taken from the root, the second name leads to a place one level above the install folder.
  folder.journal(journal_of(
      "v2", false,
      {operation("PLXClient.exe", true, ""), operation("_internal/../../outside", true, "")}));
  try {
    recover(*folder.updater);
    ADD_FAILURE() << "the recovery took the name";
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), "Caminho inválido na atualização.");
  }
  EXPECT_TRUE(folder.journal_stays());
  // The client has a backup and existed is true, so undoing it would have brought "old client"
  // back. The new content shows that the refusal came before that.
  EXPECT_EQ(fixture::read_file_at(folder.root / "PLXClient.exe"), "new client");
}

}  // namespace
}  // namespace pallion
