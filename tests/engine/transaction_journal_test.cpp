// The apply journal's text: the bytes that journals already on disk have,
// read back whole.
#include "engine/transaction_journal.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pallion {
namespace {

// Builds an operation that leaves something in place: its digest is engaged, here 64 times 'a',
// the length of a SHA-256 in hex.
JournalOperation changed(std::string path, bool existed, bool folder = false) {
  return {std::move(path), existed, std::string(64, 'a'), folder};
}

// A disengaged digest is what marks a removal. The path existed before, since there was something
// to remove.
JournalOperation removed(std::string path) {
  return {std::move(path), true, std::nullopt, false};
}

TEST(JournalText, KeepsTheFormatOfJournalsOnDisk) {
  // The first path holds non-ASCII letters and quotes, the second is a removal and the third a
  // folder, so each form of an entry appears once.
  const TransactionJournal journal{"1-1",
                                   true,
                                   {changed("a\u00e7\u00e3o/\"q\".txt", true), removed("old.txt"),
                                    changed("maps", false, true)}};
  const std::string digest(64, 'a');
  EXPECT_EQ(journal_text(journal),
            "{\"version\":\"1-1\",\"stateExisted\":true,\"operations\":["
            "{\"path\":\"a\\u00e7\\u00e3o/\\\"q\\\".txt\",\"existed\":true,\"sha256\":\"" +
                digest +
                "\"},"
                "{\"path\":\"old.txt\",\"existed\":true,\"sha256\":null},"
                "{\"path\":\"maps\",\"existed\":false,\"sha256\":\"" +
                digest + "\",\"folder\":true}]}");
}

TEST(JournalText, ReadsBackWhole) {
  // From no operations at all to a mix of kinds; the last path needs escapes for quotes, a
  // backslash and a tab.
  const std::vector<TransactionJournal> journals = {
      {"1-0", false, {}},
      {"1-1", true, {changed("PLXClient.exe", true)}},
      {"2-0",
       true,
       {changed("data/a.bin", false), removed("old/gone.txt"), changed("maps", true, true),
        changed("a\u00e7\u00e3o/\u00fc \"quoted\" back\\slash\ttab.txt", false)}},
  };
  for (const TransactionJournal& journal : journals) {
    SCOPED_TRACE(journal.version);
    const std::string text = journal_text(journal);
    const TransactionJournal back = journal_from_json(parse_json_text(text));
    EXPECT_EQ(back.version, journal.version);
    EXPECT_EQ(back.state_existed, journal.state_existed);
    // The loop below indexes both lists by the same position, so a differing count has to end the
    // test here.
    ASSERT_EQ(back.operations.size(), journal.operations.size());
    for (std::size_t index = 0; index < back.operations.size(); ++index) {
      EXPECT_EQ(back.operations[index].path, journal.operations[index].path);
      EXPECT_EQ(back.operations[index].existed, journal.operations[index].existed);
      // Both sides are optionals: a removal must come back as no digest, not as an empty one.
      EXPECT_EQ(back.operations[index].sha256, journal.operations[index].sha256);
      EXPECT_EQ(back.operations[index].folder, journal.operations[index].folder);
    }
  }
}

// A name that is no UTF-8 cannot be written as JSON text: the journal is
// refused before anything moves.
TEST(JournalText, RefusesANameThatIsNoUtf8) {
  // The byte 0xff occurs in no valid UTF-8 sequence.
  const TransactionJournal journal{"1-0", false, {changed("bad\xff.txt", false)}};
  EXPECT_ANY_THROW(journal_text(journal));
}

}  // namespace
}  // namespace pallion
