// The publisher's audit of a real published origin: clean, it finds
// nothing; with one fault planted of each kind a launcher refuses, it names
// that fault on a line of its own with what players would read, and fails.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "publish/envelope.hpp"
#include "publish/signed_document.hpp"
#include "published_origin.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/raw_zip.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;

// Collects the lines that begin with the problem prefix, in the order printed. Text after the last
// newline counts as a line too, and empty output gives an empty list.
std::vector<std::string> problem_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    // On a last line without a newline, end is npos and the length is huge, and substr then stops
    // at the end of the text.
    const std::string line = out.substr(start, end - start);
    if (line.starts_with("problem: ")) lines.push_back(line);
    // Without this break, npos + 1 would wrap to 0 and the scan would start again from the top
    // without end.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// All parts must stand in one and the same line, in whatever order. Parts spread over two lines do
// not count, so a test cannot pass on pieces of two different problems.
bool has_line_with(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  for (const std::string& line : lines) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// Overwrites `count` bytes of a file at `offset` with `byte`.
void overwrite(const fs::path& file, std::size_t offset, std::size_t count, char byte) {
  std::string bytes = read_file_text(file);
  // Past the end, replace would cut fewer bytes than it puts in and the file would grow. The
  // length has to stay the same, so that a size check still passes and the content alone is wrong.
  ASSERT_LE(offset + count, bytes.size());
  bytes.replace(offset, count, std::string(count, byte));
  write_file_bytes(file, bytes);
}

// Maps each file's path, relative and with forward slashes, to its content. Two trees are equal
// when no file was added, removed or changed; write times and empty folders are not compared.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      tree[entry.path().lexically_relative(folder).generic_string()] = read_file_text(entry.path());
  return tree;
}

TEST(OriginAudit, ACleanOriginHasNoProblemAndStaysAsItWas) {
  PublishedOrigin scene;
  scene.release("1-0", 1);
  const auto before = tree_of(scene.origin());
  Outcome audit = scene.audit();
  EXPECT_EQ(audit.code, 0) << audit.out << audit.err;
  EXPECT_TRUE(problem_lines(audit.out).empty()) << audit.out;
  // The summary is checked in two pieces, which leaves the text between them open.
  EXPECT_NE(audit.out.find("audit: 0 problems; release 1-0 (sequence 1), 8 rows, "),
            std::string::npos)
      << audit.out;
  EXPECT_NE(audit.out.find("1 recipe, the release archive, a launcher; the head expires "),
            std::string::npos)
      << audit.out;
  EXPECT_EQ(tree_of(scene.origin()), before);
}

// One row of the fault table. The value of rows is handed to the release before plant runs,
// because some faults need a certain kind of row: one with an object address of its own, or one
// with an offset into the release archive.
struct Planted {
  const char* fault;
  std::string rows = "mixed";
  // Plants the fault; gives the parts that one reported line must hold.
  std::function<std::vector<std::string>(PublishedOrigin&)> plant;
};

// Edits the head and signs it again, so the signature holds and the audit reaches the rule that
// the edit breaks. The expected parts pass straight through, which lets a table entry be a single
// return statement.
std::vector<std::string> change_head(PublishedOrigin& s, const std::function<void(Json&)>& edit,
                                     std::vector<std::string> expected) {
  Json head = s.document("launcher/latest.json");
  edit(head);
  s.sign("launcher/latest.json", head);
  return expected;
}

// The row is looked up by its released path before the edit, so the edit may change the path
// itself. Labels passed in as expected parts are also worked out before the manifest changes. As
// with the head, the signature is made anew and stays valid.
std::vector<std::string> change_row(PublishedOrigin& s, const std::string& path,
                                    const std::function<void(Json&)>& edit,
                                    std::vector<std::string> expected) {
  Json manifest = s.document("manifests/1-0.json");
  edit(manifest["files"][s.row_index("1-0", path)]);
  s.sign("manifests/1-0.json", manifest);
  return expected;
}

// Gives the text by which the audit names a row, such as "row 3 (client.json)". The path must
// still be in the signed manifest when this is called.
std::string row_label(PublishedOrigin& s, const std::string& path) {
  return "row " + std::to_string(s.row_index("1-0", path)) + " (" + path + ")";
}

// The result is a copy, so changing it leaves the manifest alone; change_row is the way to edit a
// row.
Json row_of(PublishedOrigin& s, const std::string& path) {
  return s.document("manifests/1-0.json")["files"][s.row_index("1-0", path)];
}

// The head announces a launcher archive made by hand.
std::vector<std::string> replace_launcher(PublishedOrigin& s,
                                          const std::vector<testbench::RawMember>& members,
                                          std::vector<std::string> expected) {
  const std::string zip = testbench::build_zip(members).bytes;
  // The archive is stored under a name of its own, and the head then gives its true size and
  // SHA-256. Neither can be what is wrong, so the report has to come from the members inside.
  write_file_bytes(s.origin() / "launchers" / "planted.zip", zip);
  return change_head(
      s,
      [&](Json& head) {
        head["launcher"]["url"] = s.origin_url() + "launchers/planted.zip";
        head["launcher"]["bytes"] = zip.size();
        head["launcher"]["sha256"] = sha256_hex(zip);
      },
      expected);
}

// Each entry works on a freshly published origin, so their order does not matter. Where a player
// would see a message, the expected parts hold its Portuguese text beside the publisher's wording,
// and both must be on the same line.
const Planted PLANTED[] = {
    {"a head signed with another key", "mixed",
     [](PublishedOrigin& s) {
       // The second key lies beside the origin folder, not inside it, so the audited tree gains no
       // stray file.
       const fs::path other = s.origin().parent_path() / "other.pem";
       EXPECT_EQ(publish({"keygen", "--out", other.string()}).code, 0);
       s.sign("launcher/latest.json", s.document("launcher/latest.json"), other);
       return std::vector<std::string>{"launcher/latest.json: does not prove itself",
                                       "Não foi possível validar a assinatura da atualização."};
     }},
    {"an expired head", "mixed",
     [](PublishedOrigin& s) {
       // The head is signed correctly and still well formed, so the date in the past is its only
       // fault.
       return change_head(s, [](Json& h) { h["expires"] = "2001-01-01T00:00:00Z"; },
                          {"launcher/latest.json: it expired at 2001-01-01T00:00:00Z",
                           "As informações de atualização estão vencidas."});
     }},
    {"an expiry that is no time", "mixed",
     [](PublishedOrigin& s) {
       return change_head(
           s, [](Json& h) { h["expires"] = "soon"; },
           {"its \"expires\" is no RFC 3339 time", "Versão de atualização inválida."});
     }},
    {"a head of another protocol", "mixed",
     [](PublishedOrigin& s) {
       return change_head(s, [](Json& h) { h["protocol"] = 3; },
                          {"the head breaks the head rules", "Baixe a versão mais recente"});
     }},
    {"a manifest whose signature is damaged", "mixed",
     [](PublishedOrigin& s) {
       const fs::path file = s.origin() / "manifests" / "1-0.json";
       Envelope envelope = open_envelope(read_file_text(file));
       // Flipping one bit of the decoded signature keeps its length and, once encoded again, valid
       // base64. The envelope therefore still opens and only the proof fails.
       envelope.signature[5] = char(envelope.signature[5] ^ 1);
       Json damaged = {{"payload", base64_encode(envelope.payload)},
                       {"signature", base64_encode(envelope.signature)}};
       write_file_bytes(file, compact_json(damaged));
       return std::vector<std::string>{"manifests/1-0.json: does not prove itself"};
     }},
    {"a row whose name climbs out", "mixed",
     [](PublishedOrigin& s) {
       // The name resolves to client.json, which is inside the installation. It must be refused
       // for the climbing step itself, not for where it ends up.
       return change_row(s, "client.json", [](Json& r) { r["path"] = "_internal/../client.json"; },
                         {"manifests/1-0.json: row", "(_internal/../client.json)",
                          "Caminho inválido na atualização."});
     }},
    {"a row outside the installation", "mixed",
     [](PublishedOrigin& s) {
       // This differs from the client's name only in letter case, and it still counts as outside
       // the installation: the allowed names are matched exactly.
       return change_row(s, "client.json", [](Json& r) { r["path"] = "plxclient.EXE"; },
                         {"(plxclient.EXE)", "Arquivo fora da instalação do jogo."});
     }},
    {"rows that differ only in letter case", "mixed",
     [](PublishedOrigin& s) {
       // The name repeats that of a loose resource in other letter case. An exact comparison would
       // miss the clash, which matters because Windows file names normally ignore case.
       return change_row(s, "client.json",
                         [](Json& r) { r["path"] = "_internal/data/RES/00000.BIN"; },
                         {"(_internal/data/RES/00000.BIN)", "Arquivo duplicado no manifesto."});
     }},
    {"an object on another host", "objects",
     [](PublishedOrigin& s) {
       return change_row(
           s, "LEIA-ME.txt",
           [](Json& r) {
             std::string url = r["object"];
             // The tail of the address is kept and set behind another host. The object's file
             // stays in the folder, so the host is what must be refused.
             r["object"] = "https://mirror.example/updates/" + url.substr(26);
           },
           {row_label(s, "LEIA-ME.txt"), "Endereço não autorizado para atualização."});
     }},
    {"an object address that leaves the origin once its escapes are decoded", "objects",
     [](PublishedOrigin& s) {
       return change_row(
           s, "client.json",
           [&](Json& r) { r["object"] = s.origin_url() + "objects/%2e%2e/%2e%2e/release.pem"; },
           {row_label(s, "client.json"), "the address names no file of the origin folder"});
     }},
    {"an object missing from the folder", "objects",
     [](PublishedOrigin& s) {
       // The path is taken from the signed row first, and the manifest goes on naming a file that
       // is then gone.
       const fs::path object = s.file_of(row_of(s, "client.json")["object"]);
       fs::remove(object);
       return std::vector<std::string>{row_label(s, "client.json"), "the origin folder has no file",
                                       "O servidor não confirmou o trecho solicitado do download."};
     }},
    {"an object whose bytes changed", "objects",
     [](PublishedOrigin& s) {
       const fs::path object = s.file_of(row_of(s, "_internal/data/noise.bin")["object"]);
       // Eight bytes change and the length does not, so the object still decodes to its 9000 bytes
       // and only the SHA-256 gives the fault away.
       overwrite(object, 100, 8, 'x');
       return std::vector<std::string>{
           "objects/",
           row_label(s, "_internal/data/noise.bin") + ": decodes to 9000 bytes with SHA-256",
           "O arquivo recebido falhou na verificação. Tente novamente."};
     }},
    {"an object cut short", "objects",
     [](PublishedOrigin& s) {
       const fs::path object = s.file_of(row_of(s, "_internal/data/noise.bin")["object"]);
       // The row keeps its objectSize, so the report must show the file's 8000 bytes against the
       // number that the row states.
       fs::resize_file(object, 8000);
       return std::vector<std::string>{"the file holds 8000 bytes, the row's \"objectSize\" says",
                                       "O servidor não confirmou"};
     }},
    {"a deflated object whose stream is broken", "objects",
     [](PublishedOrigin& s) {
       const Json row = row_of(s, "LEIA-ME.txt");
       // Method 8 is deflate in the zip format. The entry needs a deflated object, as stored bytes
       // have no stream to break.
       EXPECT_EQ(row["method"], 8);
       // The first three bits of 0xff announce a final block of the reserved type 3, so inflating
       // fails at once instead of yielding wrong content.
       overwrite(s.file_of(row["object"]), 0, row["objectSize"], '\xff');
       return std::vector<std::string>{row_label(s, "LEIA-ME.txt"),
                                       "the deflate stream is malformed",
                                       "O arquivo recebido está corrompido. Tente novamente."};
     }},
    {"a range of the archive whose bytes changed", "ranges",
     [](PublishedOrigin& s) {
       const Json row = row_of(s, "_internal/data/noise.bin");
       const fs::path archive =
           s.file_of(s.document("manifests/1-0.json")["archive"]["url"].get<std::string>());
       // The row's offset counts from the start of the archive file. Going 50 bytes further puts
       // the damage inside this row's data.
       overwrite(archive, row["offset"].get<std::size_t>() + 50, 4, 'x');
       return std::vector<std::string>{"archives/",
                                       row_label(s, "_internal/data/noise.bin") + ": decodes to",
                                       "O arquivo recebido falhou na verificação."};
     }},
    {"an archive member that is not its row's file", "objects",
     [](PublishedOrigin& s) {
       // A row that names other content than the archive holds: a first
       // install unpacks the member and finds it wrong.
       const Json client = row_of(s, "client.json");
       // All the fields that describe the content are taken from client.json together, so the row
       // agrees with the object it names. Only the member in the release archive, still the old
       // LEIA-ME.txt, contradicts it.
       Json manifest = s.document("manifests/1-0.json");
       // This is a reference into the manifest, so the assignments below are part of what gets
       // signed.
       Json& leia = manifest["files"][s.row_index("1-0", "LEIA-ME.txt")];
       leia["object"] = client["object"];
       leia["objectSize"] = client["objectSize"];
       leia["sha256"] = client["sha256"];
       leia["size"] = client["size"];
       leia["method"] = client["method"];
       s.sign("manifests/1-0.json", manifest);
       return std::vector<std::string>{
           row_label(s, "LEIA-ME.txt") + ": its member holds more than the row's",
           "Tamanho inválido no pacote."};
     }},
    {"a resource pack whose member data changed", "mixed",
     [](PublishedOrigin& s) {
       // The row holds the recipe's full address, while document and sign take a name relative to
       // the origin; cutting off the origin address turns one into the other. The entries below do
       // the same.
       const Json recipe = s.document(
           row_of(s, "_internal/packs/resources.dat")["packPatch"].get<std::string>().substr(
               s.origin_url().size()));
       const Json& member = recipe["members"][1];
       // The member's offset counts within the published pack that the recipe's address names, so
       // ten bytes on is inside that member's data.
       overwrite(s.file_of(recipe["url"]), member["offset"].get<std::size_t>() + 10, 3, 'x');
       return std::vector<std::string>{"member res/00001.bin's data is not the",
                                       "O recurso recebido falhou na verificação."};
     }},
    {"a recipe signed with another key", "mixed",
     [](PublishedOrigin& s) {
       const std::string name =
           row_of(s, "_internal/packs/resources.dat")["packPatch"].get<std::string>().substr(
               s.origin_url().size());
       const fs::path other = s.origin().parent_path() / "other.pem";
       EXPECT_EQ(publish({"keygen", "--out", other.string()}).code, 0);
       // The recipe's content stays as it was and only the signing key differs, so the line must
       // name the recipe and not the manifest, which still proves itself.
       s.sign(name, s.document(name), other);
       return std::vector<std::string>{name + ": does not prove itself"};
     }},
    {"a recipe whose members do not tile the pack", "mixed",
     [](PublishedOrigin& s) {
       const std::string name =
           row_of(s, "_internal/packs/resources.dat")["packPatch"].get<std::string>().substr(
               s.origin_url().size());
       Json recipe = s.document(name);
       // Moving the second member by one byte leaves a gap of one byte before it while its length
       // stays the same. The recipe is signed again with the right key, so the layout is what
       // fails.
       recipe["members"][1]["offset"] = recipe["members"][1]["offset"].get<std::uint64_t>() + 1;
       s.sign(name, recipe);
       return std::vector<std::string>{name + ": row", "fails its \"range\" test",
                                       "Receita de recursos inválida."};
     }},
    {"a pack in the archive without a recipe", "ranges",
     [](PublishedOrigin& s) {
       // This needs the release made with ranges: the rule concerns a pack that players would take
       // from the archive, where the recipe tells them which members to fetch.
       return change_row(s, "_internal/packs/resources.dat", [](Json& r) { r.erase("packPatch"); },
                         {row_label(s, "_internal/packs/resources.dat"),
                          "a resource pack in the archive needs a recipe",
                          "A atualização não contém os recursos incrementais do pacote."});
     }},
    {"a launcher archive whose bytes changed", "mixed",
     [](PublishedOrigin& s) {
       const Json launcher = s.document("launcher/latest.json")["launcher"];
       // The length stays as the head announces it, so the changed content shows only in the
       // SHA-256.
       overwrite(s.file_of(launcher["url"]), 40, 2, 'x');
       return std::vector<std::string>{"launchers/", "has the SHA-256",
                                       "O launcher recebido falhou na verificação."};
     }},
    {"a launcher announced with another digest", "mixed",
     [](PublishedOrigin& s) {
       // The new digest has the right form and the archive still fits its size and SHA-256. The
       // mismatch appears only once the archive is unpacked and its digest computed.
       return change_head(
           s, [](Json& h) { h["launcher"]["digest"] = std::string(64, '0'); },
           {"unpacks to the launcher digest", "O launcher recebido falhou na verificação."});
     }},
    {"a launcher archive with a file outside the launcher", "mixed",
     [](PublishedOrigin& s) {
       // The first member is one that a launcher may hold, so the refusal must come from the
       // second, whose name climbs out of the folder.
       return replace_launcher(
           s,
           {{.name = "Pallion.exe", .content = "launcher"},
            {.name = "../evil.dll", .content = "x"}},
           {"launchers/planted.zip: holds a member outside Pallion.exe and _launcher",
            "Arquivo inesperado no launcher recebido."});
     }},
    {"a launcher object that breaks its rules", "mixed",
     [](PublishedOrigin& s) {
       return change_head(
           s, [](Json& h) { h["launcher"]["bytes"] = 0; },
           {"its \"launcher\" object breaks a rule", "Atualização do launcher inválida."});
     }},
    {"the release archive missing from the folder", "ranges",
     [](PublishedOrigin& s) {
       fs::remove(s.file_of(s.document("manifests/1-0.json")["archive"]["url"]));
       return std::vector<std::string>{"the manifest's archive: the origin folder has no file",
                                       "O servidor não confirmou"};
     }},
    {"the published pack missing from the folder", "objects",
     [](PublishedOrigin& s) {
       const std::string name =
           row_of(s, "_internal/packs/resources.dat")["packPatch"].get<std::string>().substr(
               s.origin_url().size());
       // The pack's address stands in the recipe, not in the row, so it is read from there. The
       // expected line still names the row, because that is what a player could not install.
       fs::remove(s.file_of(s.document(name)["url"]));
       return std::vector<std::string>{row_label(s, "_internal/packs/resources.dat"),
                                       "the origin folder has no file packs/",
                                       "O servidor não confirmou"};
     }},
    {"a gzip copy cut short", "mixed",
     [](PublishedOrigin& s) {
       const fs::path copy = s.origin() / "manifests" / "1-0.json.gz";
       // The plain manifest stays whole, so the report must name the copy: it has to be checked on
       // its own and not taken as good because its neighbour is.
       fs::resize_file(copy, fs::file_size(copy) / 2);
       return std::vector<std::string>{"manifests/1-0.json.gz: is not a document a launcher takes",
                                       "Manifesto de atualização muito grande."};
     }},
    {"a gzip copy left from another document", "mixed",
     [](PublishedOrigin& s) {
       // The copy is a sound gzip stream of a properly signed document. Only comparing it with the
       // file beside it shows that it is the wrong one.
       write_file_bytes(s.origin() / "manifests" / "1-0.json.gz",
                        gzip_bytes(read_file_text(s.origin() / "launcher" / "latest.json")));
       return std::vector<std::string>{
           "manifests/1-0.json.gz: holds another document than manifests/1-0.json"};
     }},
    {"a gzip copy that is no gzip stream", "mixed",
     [](PublishedOrigin& s) {
       write_file_bytes(s.origin() / "launcher" / "latest.json.gz", "not a gzip stream");
       return std::vector<std::string>{"launcher/latest.json.gz: is no gzip stream of a document",
                                       "Não foi possível validar a assinatura da atualização."};
     }},
};

// A new scene is published for each entry, so no fault carries over to the next. The plant runs
// after the release and before the audit, and it returns what the audit must then say.
TEST(OriginAudit, EachPlantedFaultIsReportedOnALineOfItsOwn) {
  for (const Planted& planted : PLANTED) {
    SCOPED_TRACE(planted.fault);
    PublishedOrigin scene;
    scene.release("1-0", 1, planted.rows);
    const std::vector<std::string> expected = planted.plant(scene);
    Outcome audit = scene.audit();
    EXPECT_EQ(audit.code, 1) << audit.out << audit.err;
    const auto lines = problem_lines(audit.out);
    EXPECT_TRUE(has_line_with(lines, expected)) << audit.out;
    // One fault may cause several lines, so the summary is held against the number actually
    // printed. The text stops at "problem" to fit both singular and plural.
    EXPECT_NE(audit.out.find("audit: " + std::to_string(lines.size()) + " problem"),
              std::string::npos)
        << "the summary counts the lines:\n"
        << audit.out;
  }
}

// A player on 1-0 downloads the new client and the changed loose file as
// objects, and of the changed pack only the member that neither the old
// pack nor the loose files give.
TEST(OriginAudit, PreviousTellsWhatAPlayerOfThatVersionDownloads) {
  PublishedOrigin scene;
  scene.release("1-0", 1, "objects");
  write_file_bytes(scene.game() / "PLXClient.exe", "#!/bin/sh\necho client 1-1\n");
  // These arguments must give the same members that 1-0 was released with. Otherwise more than one
  // member would differ, and the counts expected below would not hold.
  auto members = testbench::sample_members(3, 6000, 1);
  // Only the content is replaced and the name stays, so this is a changed member, not a new one.
  members[1].content = testbench::sample_members(1, 6000, 9)[0].content;
  write_file_bytes(scene.game() / "_internal" / "packs" / "resources.dat",
                   testbench::make_pack(members));
  // The loose files are written from the same members as the pack. The rows that change are thus
  // the client, the pack and the one loose file for the changed member.
  testbench::write_loose_files(scene.game() / "_internal" / "data", members);
  scene.release("1-1", 2, "objects");

  const Json manifest = scene.document("manifests/1-1.json");
  const Json files = manifest["files"];
  const auto row = [&](const std::string& path) { return files[scene.row_index("1-1", path)]; };
  const std::string recipe = row("_internal/packs/resources.dat")["packPatch"];
  // The member is counted by its compressed size, as that is what travels; the same holds for the
  // objectSize of the two loose objects added to it.
  const std::uint64_t member =
      scene.document(recipe.substr(scene.origin_url().size()))["members"][1]["compressedSize"];
  const std::uint64_t bytes =
      row("PLXClient.exe")["objectSize"].get<std::uint64_t>() +
      row("_internal/data/res/00001.bin")["objectSize"].get<std::uint64_t>() + member;
  Outcome audit = scene.audit({"--previous", "1-0"});
  EXPECT_EQ(audit.code, 0) << audit.out << audit.err;
  // Adding half the divisor rounds the share to the nearest percent. With 6 of 11 bytes, (600 + 5)
  // / 11 gives 55, where plain division would give 54.
  const std::string share = std::to_string((member * 100 + bytes / 2) / bytes) + "%";
  EXPECT_NE(
      audit.out.find("from 1-0: 3 of 8 rows change; a player downloads " + std::to_string(bytes) +
                     " bytes, " + share + " of them as pack members (1 of 3 members of 1 pack)"),
      std::string::npos)
      << audit.out;

  // A version with no manifest is reported as a problem with code 1, not as a usage error. The
  // audit just before it passed, so nothing else can cause the failure.
  Outcome unknown = scene.audit({"--previous", "0-9"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.out.find("problem: --previous 0-9: the origin folder has no manifest"),
            std::string::npos)
      << unknown.out;
}

TEST(OriginAudit, TheKeysMayBeTwoAndMustBeHex) {
  PublishedOrigin scene;
  scene.release("1-0", 1);
  const std::string other = std::string(64, 'a');
  // The key that signed the origin comes second, so a first key that does not fit must not end the
  // check.
  Outcome either = publish(
      {"audit", "--origin", scene.origin().string(), "--public",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a," + scene.public_hex()});
  EXPECT_EQ(either.code, 0) << either.out << either.err;
  Outcome neither = publish({"audit", "--origin", scene.origin().string(), "--public",
                             "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"});
  // A well-formed key that signed nothing here is a failed audit with code 1, while a malformed
  // list in the loop below is a usage error with code 2.
  EXPECT_EQ(neither.code, 1);
  EXPECT_NE(neither.out.find("launcher/latest.json: does not prove itself"), std::string::npos);
  // The three lists are a key of 63 digits, one key too many, and a comma with no key after it.
  for (const std::string& bad : {other.substr(1), other + "," + other + "," + other, other + ","}) {
    Outcome refused = publish({"audit", "--origin", scene.origin().string(), "--public", bad});
    EXPECT_EQ(refused.code, 2) << bad;
  }
}

}  // namespace
}  // namespace pallion::publish
