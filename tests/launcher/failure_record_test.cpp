/*
 * Pins down how a caught exception becomes a message, a JSON record and a file on disk. Most
 * exceptions are wrapped in an exception_ptr by one small helper; the trace test builds a nested
 * chain by hand instead. The last test goes through the file system and reads back what was
 * written. The tests share no state, and the one that touches the disk works in its own temporary
 * folder.
 */
#include "launcher/failure_record.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "engine/update_error.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::launcher {
namespace {

template <typename E>
std::exception_ptr failure(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(FailureRecord, EngineFailuresKeepTheirTextOthersGetTheGenericOne) {
  EXPECT_EQ(failure_message(failure(UpdateError("Manifesto de outra versão."))),
            "Manifesto de outra versão.");
  // The exception's own text is held back from the message here, while the record in the next test
  // keeps it.
  EXPECT_EQ(failure_message(failure(MalformedDocument("files missing"))), GENERIC_FAILURE);
  EXPECT_EQ(failure_message(failure(std::runtime_error("x"))), GENERIC_FAILURE);
  // An int is no std::exception and has no what() to ask, so the generic text must cover it too.
  EXPECT_EQ(failure_message(failure(42)), GENERIC_FAILURE);
}

TEST(FailureRecord, NamesTheTypeAndEndsTheTraceWithIt) {
  Json engine = failure_record(failure(UpdateError("Endereço inválido.")));
  EXPECT_EQ(compact_json(engine),
            R"({"type":"UpdateError","message":"Endere\u00e7o inv\u00e1lido.",)"
            R"("trace":["UpdateError: Endere\u00e7o inv\u00e1lido."]})");
  Json malformed = failure_record(failure(MalformedDocument("no files")));
  EXPECT_EQ(malformed["type"], "MalformedDocument");
  EXPECT_EQ(malformed["message"], "no files");
  Json system = failure_record(
      failure(std::system_error(std::make_error_code(std::errc::no_space_on_device), "write")));
  EXPECT_EQ(system["type"], "SystemError");
}

TEST(FailureRecord, TraceFollowsNestedCausesAndKeepsTheLastTwelve) {
  std::exception_ptr chain;
  try {
    try {
      throw std::runtime_error("cause 0");
    } catch (...) {
      std::exception_ptr inner = std::current_exception();
      // throw_with_nested attaches the exception being handled, so each turn rethrows the chain so
      // far and wraps it once more. After 14 turns there are 15 errors, with cause 14 outermost.
      for (int i = 1; i <= 14; ++i) {
        try {
          std::rethrow_exception(inner);
        } catch (...) {
          try {
            std::throw_with_nested(std::runtime_error("cause " + std::to_string(i)));
          } catch (...) {
            inner = std::current_exception();
          }
        }
      }
      chain = inner;
    }
  } catch (...) {
  }
  Json record = failure_record(chain);
  // Of the 15 errors the three innermost, causes 0 to 2, are dropped, and the outermost stands
  // last.
  ASSERT_EQ(record["trace"].size(), 12u);
  EXPECT_EQ(record["trace"].back(), "runtime_error: cause 14");
  EXPECT_EQ(record["trace"].front(), "runtime_error: cause 3");
}

// The record goes only into the install folder's own work folder: a work
// folder that is a link (a junction on Windows) leads somewhere the player
// never chose, and one that is missing is not made for it.
TEST(FailureRecord, IsWrittenIntoTheWorkFolderOnlyWhenItIsARealFolder) {
  namespace fs = std::filesystem;
  const TempFolder dir;
  const fs::path plain = dir.path() / "plain", linked = dir.path() / "linked";
  const fs::path bare = dir.path() / "bare", elsewhere = dir.path() / "elsewhere";
  for (const fs::path& folder : {plain / ".kvx-update", linked, bare, elsewhere})
    fs::create_directories(folder);
  const bool links = testbench::make_directory_symlink(elsewhere, linked / ".kvx-update");
  for (const fs::path& folder : {plain, linked, bare})
    record_failure(folder, failure(UpdateError("Falha.")));
  Json record =
      parse_json_text(testbench::read_file_text(plain / ".kvx-update" / "last-error.json"));
  EXPECT_EQ(record["message"], "Falha.");
  EXPECT_FALSE(fs::exists(bare / ".kvx-update"));
  // The skip comes after the checks that need no link, so those still run.
  if (!links) GTEST_SKIP() << "no symbolic links here";
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace pallion::launcher
