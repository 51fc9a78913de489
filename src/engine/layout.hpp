#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

// The shape of one kind of installation: which single files may stand in the
// install folder, below which folders any file may stand, the one file every
// complete installation holds, and how a release archive names its members.
//
// A Layout is fixed once it is made and holds no shared state, so any thread
// may read one; copies are independent values.
namespace pallion {

using NameSet = std::set<std::string, std::less<>>;

// The fields of a Layout that are given by name when one is made.
struct LayoutTraits {
  std::string archive_prefix;  // a file's archive member is prefix + name
  bool whole_archive = false;  // a first install downloads the whole archive
  bool pack_patches = false;   // resource packs may be rebuilt from recipes
  std::string missing;         // the message for a manifest without `required`
};

class Layout {
 public:
  Layout(std::string required, NameSet files, NameSet folders, LayoutTraits traits);

  // A name in manifest form ("/" between segments) that every manifest must
  // list and that `installed` tests for.
  const std::string& required() const { return required_; }
  // Single files allowed directly in the install folder.
  const NameSet& files() const { return files_; }
  // Folders directly in the install folder below which any file may stand.
  const NameSet& folders() const { return folders_; }
  const std::string& archive_prefix() const { return traits_.archive_prefix; }
  bool whole_archive() const { return traits_.whole_archive; }
  bool pack_patches() const { return traits_.pack_patches; }
  const std::string& missing() const { return traits_.missing; }

 private:
  std::string required_;
  NameSet files_;
  NameSet folders_;
  LayoutTraits traits_;
};

// Defined inline so that they are ready before any other static of a
// translation unit that includes this header may use them.
inline const Layout DESKTOP{"PLXClient.exe",
                            {"PLXClient.exe", "client.json", "LEIA-ME.txt"},
                            {"_internal", "duskwander"},
                            {.archive_prefix = "Pallion/",
                             .whole_archive = true,
                             .pack_patches = true,
                             .missing = "O executável do jogo está ausente."}};

inline const Layout ANDROID{
    "preview/profile.json",
    {"connection.json"},
    {"_internal", "preview", "server"},
    {.archive_prefix = "game-data/",
     .whole_archive = false,
     .pack_patches = false,
     .missing = "A atualização não contém os arquivos essenciais do jogo."}};

}  // namespace pallion
