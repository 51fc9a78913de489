#include "release_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_process.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

Tree read_tree(const fs::path& folder, const std::vector<std::string>& skip) {
  Tree tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    if (!entry.is_regular_file() || name.rfind(".kvx-update", 0) == 0) continue;
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    tree[name] = read_file_text(entry.path());
  }
  return tree;
}

namespace {

// A resource pack of 120 members with its loose files, as the game ships
// them; a new version changes a few members, so the update rebuilds the pack.
void write_pack(const fs::path& game, unsigned seed, int changed) {
  auto members = sample_members(120, 6000, 1);
  for (int i = 0; i < changed; ++i) members[i * 17].content = random_bytes(5000 + i, seed + i);
  write_file_bytes(game / "_internal" / "packs" / "resources.dat", make_pack(members));
  write_loose_files(game / "_internal" / "data", members);
}

fs::path data_file(const fs::path& game, int index) {
  return game / "_internal" / "data" / ("part" + std::to_string(index) + ".bin");
}

}  // namespace

void make_large_game(const fs::path& game, int files, unsigned seed) {
  write_file_bytes(game / "PLXClient.exe", "#!/bin/sh\necho sample client\n");
  write_file_bytes(game / "client.json", R"({"server_url":"https://127.0.0.1/"})");
  for (int i = 0; i < files; ++i) {
    std::size_t size = 1024 + (seed * 7919u + i * 104729u) % (63 * 1024);
    write_file_bytes(data_file(game, i), random_bytes(size, seed + i));
  }
  for (int i = 0; i < 4; ++i)
    write_file_bytes(game / "duskwander" / ("region" + std::to_string(i) + ".map"),
                     random_bytes(1000000 + i * 4096, seed + 1000 + i));
  write_pack(game, seed, 0);
}

void change_large_game(const fs::path& game, unsigned seed) {
  int files = 0;
  while (fs::exists(data_file(game, files))) ++files;
  for (int i = 0; i < files; i += 7)
    write_file_bytes(data_file(game, i), random_bytes(2048 + i * 16, seed + i));
  for (int i = 1; i <= 3; ++i) fs::remove(data_file(game, files - i * 5 + 1));
  for (int i = 0; i < 3; ++i)
    write_file_bytes(game / "_internal" / "added" / ("new" + std::to_string(i) + ".bin"),
                     random_bytes(30000, seed + 500 + i));
  write_file_bytes(game / "duskwander" / "region1.map", random_bytes(1000000, seed + 77));
  write_pack(game, seed, 5);
}

void copy_tree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  ProcessResult copy = run_process({"cp", "-a", from.string(), to.string()});
  ASSERT_EQ(copy.exit_code, 0) << copy.err;
}

}  // namespace pallion::testbench
