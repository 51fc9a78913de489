#include "engine/update_run.hpp"

#include "engine/apply.hpp"
#include "engine/download.hpp"
#include "engine/engine_constants.hpp"
#include "engine/feed_head.hpp"
#include "engine/installed_state.hpp"
#include "engine/pack_rebuild.hpp"
#include "engine/pack_recipe.hpp"
#include "engine/recover.hpp"
#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"
#include "engine/update_scan.hpp"
#include "engine/update_staging.hpp"
#include "engine/verification_messages.hpp"
#include "engine/work_leftovers.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t SPARE_SPACE = 67108864;  // room for the apply's own files

Json result_record(const std::string& version, std::size_t changed, std::int64_t downloaded) {
  Json record = Json::object();
  record["version"] = version;
  record["changed"] = changed;
  record["downloaded"] = downloaded;
  return record;
}

std::string text_member(const Json& object, const char* name) {
  auto member = object.find(name);
  return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

// The head's protocol, then its sequence against the installed one.
void check_head(const Json& head, const InstalledState& state) {
  auto protocol = head.find("protocol");
  if (protocol == head.end() || !protocol->is_number() || *protocol != PROTOCOL)
    throw UpdateError("Baixe a versão mais recente do atualizador no site do jogo.");
  check_head_sequence(head, state.sequence);
}

void check_free_space(Updater& updater, const RowRefs& changed) {
  std::uint64_t needed = SPARE_SPACE;
  for (const ReleaseRow& row : changed) needed += row.size + row.transfer_size();
  if (fs::space(updater.root).available < needed)
    throw UpdateError("Espaço em disco insuficiente para preparar a atualização.");
}

bool first_install(Updater& updater, const std::optional<ReleaseArchive>& archive) {
  return archive && updater.layout.whole_archive() && !fs::exists(updater.root / GAME) &&
         !fs::exists(updater.root / "_internal");
}

fs::path fetch_whole_archive(Updater& updater, const ReleaseArchive& archive) {
  fs::path part = updater.work / (archive.sha256 + ".zip.part");
  download_verified(updater, archive.url, 0, archive.bytes, part, "Baixando o jogo…",
                    archive.sha256, ARCHIVE_UNVERIFIED);
  return part;
}

// A rename refused because a file is held open: the apply has undone itself
// already, so the player only has to close the game.
void apply_or_ask_to_close(Updater& updater, const Release& release, const StagingPlan& plan,
                           const std::vector<std::string>& removed) {
  try {
    apply(updater, release, plan.changed, removed, plan.stage);
  } catch (const std::filesystem::filesystem_error& e) {
    if (refused_while_in_use(e.code()))
      throw UpdateError("Feche todas as janelas do jogo e tente novamente.");
    throw;
  }
}

void delete_part_files(Updater& updater, const StagingPlan& plan) {
  std::error_code ignored;
  if (plan.whole_archive) fs::remove(*plan.whole_archive, ignored);
  for (const ReleaseRow& row : plan.changed)
    fs::remove(updater.work / (row.sha256 + ".part"), ignored);
}

}  // namespace

Json update(Updater& updater, bool repair, const std::optional<Json>& given_head) {
  recover(updater);
  updater.progress("Verificando atualizações…", 0, 0);
  // The state's version and sequence are read before the head is fetched,
  // while the Updater's own thread is still reading the system's
  // certificates for the head's connection. Reading never fails (a missing
  // or broken state is an empty one) and changes nothing, so a failed fetch
  // still ends the run as before.
  InstalledState state = read_state(updater, StateFiles::Skip);
  Json head = given_head ? *given_head : feed_head(updater);
  updater.head.store(std::make_shared<const Json>(head));
  check_head(head, state);
  if (!repair && state.version == text_member(head, "version") && head.contains("version") &&
      installed(updater))
    return result_record(text_member(head, "version"), 0, 0);

  Release release = checked_release(updater, head);
  // The files' entries only now that the manifest's document is gone, so
  // that the two never weigh at once. The run holds the install lock: the
  // file is the one read above.
  state = read_state(updater);
  remove_other_releases_leftovers(updater, release.version, release.archive);
  StagingPlan plan{.stage = updater.work / ("stage-" + release.version),
                   .archive = release.archive};
  fs::create_directories(plan.stage);
  plan.changed = changed_rows(updater, release, state, repair);
  std::vector<std::string> removed = removed_names(release.rows, state);
  add_case_renamed_rows(updater, release, removed, plan.changed);
  // The old state is read; it need not stay beside the new state's text.
  state = InstalledState();
  check_free_space(updater, plan.changed);

  bool whole = !plan.changed.empty() && first_install(updater, plan.archive);
  std::int64_t total = 0;
  if (whole) {
    total = static_cast<std::int64_t>(plan.archive->bytes);
  } else {
    for (const ReleaseRow& row : plan.changed)
      total += static_cast<std::int64_t>(row.transfer_size());
  }
  updater.total_bytes.store(total);
  if (!plan.changed.empty()) {
    if (updater.confirm) updater.confirm(total);
    if (whole) plan.whole_archive = fetch_whole_archive(updater, *plan.archive);
    stage_changed_rows(updater, plan);
  }

  updater.check_cancel();
  updater.phase.store(nullptr);
  updater.progress("Aplicando a atualização…", 0, 0);
  apply_or_ask_to_close(updater, release, plan, removed);
  delete_part_files(updater, plan);
  return result_record(release.version, plan.changed.size(), updater.downloaded.load());
}

bool repack_assets(Updater& updater, const ReleaseRow& row, const fs::path& target,
                   const fs::path& temporary) {
  if (!updater.layout.pack_patches()) return false;
  if (!is_resource_pack(row.path)) return false;
  if (!row.pack_patch) throw UpdateError(NO_PACK_RECIPE);
  rebuild(updater, row, target, temporary);
  return true;
}

}  // namespace pallion
