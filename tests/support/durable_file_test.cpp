#include "support/durable_file.hpp"

#include <gtest/gtest.h>

#include "support/test_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "support/temp_folder.hpp"

namespace pallion {
namespace {

TEST(AtomicJson, WritesTheCompactFormAndLeavesNoTemporary) {
  TempFolder dir;
  auto target = dir.path() / "installed.json";
  write_file(target, "old");
  Json data = Json::object();
  data["version"] = "2.0";
  data["files"] = Json::object({{"a\xC3\xA9", 1}});
  atomic_json(target, data);
  EXPECT_EQ(testbench::read_file_text(target), R"({"version":"2.0","files":{"a\u00e9":1}})");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "installed.json.tmp"));
}

TEST(AtomicJson, FailureLeavesTheOldFileWhole) {
  TempFolder dir;
  auto target = dir.path() / "state.json";
  write_file(target, "old");
  // A folder where the temporary file must go makes the write fail.
  std::filesystem::create_directory(dir.path() / "state.json.tmp");
  EXPECT_THROW(atomic_json(target, Json::object()), std::system_error);
  EXPECT_EQ(testbench::read_file_text(target), "old");
}

TEST(WriteFile, ReplacesContentDirectly) {
  TempFolder dir;
  auto target = dir.path() / "last-result.json";
  write_file(target, "a much longer first content");
  write_file(target, "short");
  EXPECT_EQ(testbench::read_file_text(target), "short");
  EXPECT_THROW(write_file(dir.path() / "missing" / "x", "y"), std::system_error);
}

}  // namespace
}  // namespace pallion
