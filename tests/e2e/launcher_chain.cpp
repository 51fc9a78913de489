#include "launcher_chain.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace pallion::testbench {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LAUNCHER_NAME = "Pallion.exe";

struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
  char state = '?';  // 'Z' once it has ended and waits to be reaped
};

// A file of /proc/PID, or nothing once that process has ended: a process
// may end between the listing of /proc and the reading of its files, and
// reading a file already open then fails with ESRCH.
std::optional<std::string> process_file(pid_t pid, const char* name) {
  try {
    std::ifstream in(fs::path("/proc") / std::to_string(pid) / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

// Every process's parent and name, from /proc/PID/stat: "PID (NAME) STATE
// PPID ...", where NAME may itself hold spaces and parentheses.
std::map<pid_t, ProcessEntry> process_table() {
  std::map<pid_t, ProcessEntry> table;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) throw std::system_error(errno, std::generic_category(), "/proc");
  while (dirent* entry = ::readdir(proc.get())) {
    std::string_view name = entry->d_name;
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc() || pid <= 0)
      continue;
    const std::optional<std::string> read = process_file(pid, "stat");
    if (!read) continue;
    const std::string& stat = *read;
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
      continue;
    ProcessEntry process{
        .parent = 0, .name = stat.substr(open + 1, close - open - 1), .state = stat[close + 2]};
    const std::string rest = stat.substr(close + 4);  // after ") S "
    std::from_chars(rest.data(), rest.data() + rest.size(), process.parent);
    table[pid] = process;
  }
  return table;
}

bool below(pid_t pid, pid_t ancestor, const std::map<pid_t, ProcessEntry>& table) {
  for (int depth = 0; depth < 64; ++depth) {
    auto found = table.find(pid);
    if (found == table.end() || found->second.parent <= 1) return false;
    if (found->second.parent == ancestor) return true;
    pid = found->second.parent;
  }
  return false;
}

// The launchers that are children of this process now.
std::vector<pid_t> own_launchers() {
  std::vector<pid_t> found;
  for (const auto& [pid, process] : process_table())
    if (process.parent == ::getpid() && process.name == LAUNCHER_NAME) found.push_back(pid);
  return found;
}

}  // namespace

LauncherChain::LauncherChain() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
    throw std::system_error(errno, std::generic_category(), "PR_SET_CHILD_SUBREAPER");
}

LauncherChain::~LauncherChain() {
  kill_all();
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::vector<pid_t> LauncherChain::launchers() const {
  std::vector<pid_t> found;
  const auto table = process_table();
  for (const auto& [pid, process] : table)
    if (process.name == LAUNCHER_NAME && below(pid, ::getpid(), table)) found.push_back(pid);
  return found;
}

bool LauncherChain::running() const {
  const auto table = process_table();
  for (const auto& [pid, process] : table)
    if (process.name == LAUNCHER_NAME && process.state != 'Z' && below(pid, ::getpid(), table))
      return true;
  return false;
}

bool LauncherChain::swapping() const {
  for (pid_t pid : launchers()) {
    const std::optional<std::string> command = process_file(pid, "cmdline");
    if (command && command->find("--finish-launcher-update") != std::string::npos) return true;
  }
  return false;
}

int LauncherChain::wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
}

void LauncherChain::wait_all() const {
  // A launcher's children become this process's own once it has ended, so
  // each round reaps the ones whose parents the last round reaped.
  for (auto found = own_launchers(); !found.empty(); found = own_launchers())
    for (pid_t pid : found) wait_for(pid);
}

void LauncherChain::kill_all() const {
  for (auto found = launchers(); !found.empty(); found = launchers()) {
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    // Those whose parents were killed too are this process's children by
    // the next round.
    for (pid_t pid : own_launchers()) wait_for(pid);
  }
}

}  // namespace pallion::testbench
