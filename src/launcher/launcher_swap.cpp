#include "launcher/launcher_swap.hpp"

#include "engine/engine_constants.hpp"
#include "engine/install_launcher.hpp"
#include "launcher/failure_record.hpp"
#include "platform/process.hpp"
#include "platform/program_location.hpp"
#include "support/durable_file.hpp"

namespace pallion::launcher {

namespace fs = std::filesystem;

namespace {

// Left for support; nothing reads it, and a report that cannot be written
// must not keep the player's launcher from starting again.
void report_failure(const fs::path& folder, const std::exception_ptr& failure) {
  try {
    Json record = Json::object();
    record["type"] = failure_type_name(failure);
    record["message"] = failure_record(failure).at("message");
    write_file(folder / SWAP_ERROR_FILE, people_json(record));
  } catch (...) {
  }
}

}  // namespace

int finish_swap(const fs::path& stage, const fs::path& target, long pid,
                std::vector<std::string> argv) {
  platform::wait_for_exit(pid);
  try {
    install_launcher(stage, target);
  } catch (...) {
    report_failure(stage.parent_path(), std::current_exception());
    argv.push_back("--skip-launcher-update");
  }
  try {
    platform::ChildProcess::start(
        {.program = target / LAUNCHER, .args = argv, .working_folder = target, .detached = true});
  } catch (const std::system_error&) {
    // A folder that held no executable before the swap, and whose swap
    // failed, has nothing to start; there is nobody left to tell but the
    // exit code.
    return 1;
  }
  return 0;
}

int finish_launcher_update(const fs::path& target, long pid, const std::vector<std::string>& argv) {
  return finish_swap(platform::executable_path().parent_path(), target, pid, argv);
}

}  // namespace pallion::launcher
