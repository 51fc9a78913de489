#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/process.hpp"

extern char** environ;

namespace pallion::platform {
namespace {

[[noreturn]] void fail(int code, const std::string& what) {
  throw std::system_error(code, std::generic_category(), what);
}

// posix_spawn's helpers own nothing we must free on every path; this keeps
// their set-up and tear-down together.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

ChildProcess ChildProcess::start(const ProcessSpec& spec) {
  SpawnSetup setup;
  if (spec.working_folder)
    posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_folder->c_str());
  if (spec.output_file) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, spec.output_file->c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  if (spec.detached) {
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
    // Nothing of this process may keep the new one attached to it: a caller
    // that reads our output until it ends must not wait for the child.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!spec.output_file) {
      posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    }
  }
  // Only the standard streams pass to a program we start: a descriptor of
  // ours left open in it (a socket, a listening port, a file being written)
  // would outlive us in the game or in whatever the game starts in turn.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  std::vector<std::string> words;
  words.push_back(spec.program.string());
  words.insert(words.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, spec.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                       environ);
  if (rc != 0) fail(rc, "cannot start " + spec.program.string());
  return ChildProcess(pid, 0);
}

ChildProcess::~ChildProcess() = default;

int ChildProcess::wait() {
  if (exit_code_) return *exit_code_;
  int status = 0;
  while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0) {
    if (errno != EINTR) fail(errno, "waitpid");
  }
  exit_code_ = decode_status(status);
  return *exit_code_;
}

std::optional<int> ChildProcess::poll() {
  if (exit_code_) return exit_code_;
  int status = 0;
  pid_t got = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (got == 0) return std::nullopt;
  if (got < 0) fail(errno, "waitpid");
  exit_code_ = decode_status(status);
  return exit_code_;
}

void ChildProcess::stop(bool hard) {
  if (!exit_code_) ::kill(static_cast<pid_t>(pid_), hard ? SIGKILL : SIGTERM);
}

void make_startable(const std::filesystem::path& program) {
  using std::filesystem::perms;
  std::filesystem::permissions(program, perms::owner_exec | perms::group_exec | perms::others_exec,
                               std::filesystem::perm_options::add);
}

bool process_exists(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void wait_for_exit(long pid, double seconds) {
  if (pid == 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Any failure of the probe counts as gone: waiting longer would not help.
  while (::kill(static_cast<pid_t>(pid), 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

long current_process_id() {
  return static_cast<long>(::getpid());
}

}  // namespace pallion::platform
