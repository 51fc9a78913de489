// The repair of a launcher folder that a self-update swap left at each of
// its steps: what is there must become one whole launcher, both parts old or
// both new, and nothing of the swap may be left beside it.
#include "engine/launcher_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;
using Files = std::map<std::string, std::string>;

// Each set has a file the other lacks, gone.dll and art/logo.png, so a runtime folder mixed from
// both equals neither. The partial set is a copy of the new one that stopped before the logo.
const Files OLD_RUNTIME = {{"cacert.pem", "old bundle"}, {"gone.dll", "only in the old one"}};
const Files NEW_RUNTIME = {{"cacert.pem", "new bundle"}, {"art/logo.png", "new logo"}};
const Files PARTIAL_RUNTIME = {{"cacert.pem", "new bundle"}};

// Every file below a folder by relative name.
Files files_in(const fs::path& folder) {
  Files files;
  // A folder that is absent counts as empty; the iterator would throw on it.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).generic_string()] =
          read_file_text(entry.path());
  return files;
}

void write_runtime(const fs::path& folder, const Files& files) {
  for (const auto& [name, content] : files) write_file_bytes(folder / name, content);
}

// One moment of a swap: what each name holds (nothing when absent).
struct Moment {
  const char* name;
  // Empty means the file is absent. The test adds " exe" to `exe` and `exe_new` but writes
  // `exe_copy` as it stands, so "ne" is a copy cut off in the middle.
  std::string exe, exe_copy, exe_new;
  // Null means the folder is absent, which is not the same as a folder without files.
  const Files *dir, *dir_new, *dir_old;
  // Which launcher the repair must leave. In the table it is true just where `exe` is already
  // "new".
  bool becomes_new;
};

// The rows follow the swap step by step. Until the new executable is in place the repair goes
// back: with the new runtime folder already there and the old one set aside, the old one must
// return. From then on it goes forward and only the leftovers are removed. The last row has no new
// parts at all, so the set-aside folder is the only runtime left and must be put back rather than
// deleted.
const Moment MOMENTS[] = {
    {"copying the runtime folder", "old", "", "", &OLD_RUNTIME, &PARTIAL_RUNTIME, nullptr, false},
    {"copying the executable", "old", "ne", "", &OLD_RUNTIME, &NEW_RUNTIME, nullptr, false},
    {"committed", "old", "", "new", &OLD_RUNTIME, &NEW_RUNTIME, nullptr, false},
    {"old runtime folder set aside", "old", "", "new", nullptr, &NEW_RUNTIME, &OLD_RUNTIME, false},
    {"new runtime folder in place", "old", "", "new", &NEW_RUNTIME, nullptr, &OLD_RUNTIME, false},
    {"new executable in place", "new", "", "", &NEW_RUNTIME, nullptr, &OLD_RUNTIME, true},
    {"finished", "new", "", "", &NEW_RUNTIME, nullptr, nullptr, true},
    {"runtime folder missing beside its old copy", "old", "", "", nullptr, nullptr, &OLD_RUNTIME,
     false},
};

TEST(LauncherFolder, AStoppedSwapIsMadeWholeOldOrNew) {
  for (const Moment& moment : MOMENTS) {
    SCOPED_TRACE(moment.name);
    TempFolder dir;
    const LauncherFolder f(dir.path());
    // A file of the player's in the same folder, which the cleaning must not touch.
    write_file_bytes(dir.path() / "game.txt", "not the launcher's");
    write_file_bytes(f.exe, moment.exe + " exe");
    if (!moment.exe_copy.empty()) write_file_bytes(f.exe_copy, moment.exe_copy);
    if (!moment.exe_new.empty()) write_file_bytes(f.exe_new, moment.exe_new + " exe");
    if (moment.dir) write_runtime(f.dir, *moment.dir);
    if (moment.dir_new) write_runtime(f.dir_new, *moment.dir_new);
    if (moment.dir_old) write_runtime(f.dir_old, *moment.dir_old);

    repair_launcher_folder(dir.path());

    EXPECT_EQ(read_file_text(f.exe), moment.becomes_new ? "new exe" : "old exe");
    EXPECT_EQ(files_in(f.dir), moment.becomes_new ? NEW_RUNTIME : OLD_RUNTIME);
    // The exact list of names shows that no copy, new part or set-aside folder remains. It is
    // sorted because a directory iterator promises no order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pallion.exe", "_launcher", "game.txt"}));
  }
}

TEST(LauncherFolder, AFolderWithoutASwapIsLeftAlone) {
  TempFolder dir;
  // There is no Pallion.exe here, yet that alone is not a broken swap: the repair must neither
  // delete the runtime folder nor rename anything.
  write_file_bytes(dir.path() / "MyLauncher.exe", "renamed by the player");
  write_file_bytes(dir.path() / "_launcher" / "cacert.pem", "bundle");
  repair_launcher_folder(dir.path());
  EXPECT_EQ(files_in(dir.path()), (Files{{"MyLauncher.exe", "renamed by the player"},
                                         {"_launcher/cacert.pem", "bundle"}}));
}

}  // namespace
}  // namespace pallion
