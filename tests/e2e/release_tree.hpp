#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Whole folder trees as name → bytes, for the end-to-end tests that ask
// whether an installation equals exactly one release.
namespace pallion::testbench {

using Tree = std::map<std::string, std::string>;

// Every regular file below `folder` by its generic relative name, except the
// work folder `.kvx-update` and the names in `skip`.
Tree read_tree(const std::filesystem::path& folder, const std::vector<std::string>& skip = {});

// A game large enough that an update takes a measurable while: the sample
// client, `client.json`, `files` data files of 1–64 KiB, four of about 1 MiB
// and a resource pack with its loose files, all from `seed`.
void make_large_game(const std::filesystem::path& game, int files, unsigned seed);

// The next version of a game made by make_large_game: about one file in
// seven rewritten, three removed, three added, five pack members changed.
void change_large_game(const std::filesystem::path& game, unsigned seed);

// Copies a folder with its modification times, as an installation is kept.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pallion::testbench
