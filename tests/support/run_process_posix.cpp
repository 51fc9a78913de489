/*
 * Starts a child with posix_spawnp, its standard input, output and error joined to three pipes,
 * and collects what it prints until both outputs reach their end; only then is it reaped with
 * waitpid and its status turned into an exit code. A single poll loop moves the data and also
 * enforces the time limit, because before each wait it asks the guard how long that wait may last.
 * Descriptors and the temporary peak file belong to objects whose destructors release them, also
 * when an error is thrown. The PATH lookup stands apart and starts nothing.
 */
#include "support/run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace pallion {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Closes its descriptor on every path out of run_process.
class Fd {
 public:
  // The value -1 stands for no descriptor, so a reset object can be reset or destroyed again
  // without a second close.
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child. If it inherited the write
    // end of its input, it would never see that input end.
    if (::pipe2(fds, O_CLOEXEC) != 0) fail(errno, "pipe");
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
};

// An extra entry replaces an inherited one of the same name but keeps its position: A=1, B=2 with
// the extra A=3 gives A=3, B=2. Among extras of one name the last wins.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> by_name;
  std::vector<std::string> order;
  auto add = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    if (!by_name.count(name)) order.push_back(name);
    by_name[name] = entry;
  };
  for (char** e = environ; *e; ++e) add(*e);
  for (const std::string& entry : extra) add(entry);
  std::vector<std::string> out;
  for (const std::string& name : order) out.push_back(by_name[name]);
  return out;
}

// The result points into the strings, which must stay alive and unchanged until the spawn; the
// closing null marks the end of the array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The file GNU time writes the peak into, removed afterwards.
class PeakFile {
 public:
  PeakFile() {
    // mkstemp overwrites the six X in place, so name holds the real path afterwards. Only the path
    // is needed, hence the descriptor is closed at once.
    std::string name = (std::filesystem::temp_directory_path() / "pallion-peak-XXXXXX").string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) fail(errno, "mkstemp");
    ::close(fd);
    path_ = name;
  }
  ~PeakFile() { ::unlink(path_.c_str()); }
  PeakFile(const PeakFile&) = delete;
  PeakFile& operator=(const PeakFile&) = delete;
  const std::string& path() const { return path_; }
  // The last line holds the figure; a line before it may tell how the
  // program ended.
  long kib() const {
    std::ifstream in(path_);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    long value = 0;
    // The whole line must be a number: "5120" gives 5120, while "5120K" or an empty file throws.
    auto [end, failure] = std::from_chars(last.data(), last.data() + last.size(), value);
    if (failure != std::errc() || end != last.data() + last.size())
      throw std::runtime_error("GNU time left no peak: " + last);
    return value;
  }

 private:
  std::string path_;
};

// Kills the child once, when its time is up; until then gives how long a
// wait may last (-1: for ever).
class KillGuard {
 public:
  // `pid` leads a process group of its own: the guard kills all of it.
  KillGuard(pid_t pid, std::optional<std::chrono::seconds> after) : pid_(pid) {
    // The deadline is fixed once here, so output from the child does not extend it.
    if (after) at_ = std::chrono::steady_clock::now() + *after;
  }
  int wait_ms() {
    if (!at_) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *at_ - std::chrono::steady_clock::now());
    // The cap keeps the value within an int. With 90 seconds left the first wait is at most 60000
    // ms, and the next call works out the rest.
    if (left.count() > 0) return static_cast<int>(std::min<long long>(left.count(), 60000));
    ::kill(-pid_, SIGKILL);
    // Without a deadline later calls return -1, and the loop goes on reading until the pipes
    // close.
    at_.reset();
    return -1;
  }

 private:
  pid_t pid_;
  std::optional<std::chrono::steady_clock::time_point> at_;
};

// Feeds the child's input and drains its two outputs together, so that a
// child that fills one pipe while we wait on another cannot stall.
void exchange(Fd& in, Fd& out, Fd& err, const std::string& input, KillGuard& guard,
              ProcessResult& result) {
  size_t written = 0;
  // With nothing to send, closing now lets the child read end of file at once.
  if (input.empty()) in.reset();
  char buffer[65536];
  while (in.get() >= 0 || out.get() >= 0 || err.get() >= 0) {
    // poll skips negative descriptors and sets their revents to 0, so a closed stream can keep its
    // slot. A timeout likewise leaves the three at 0, and the loop just comes round to ask the
    // guard again.
    pollfd fds[3] = {{in.get(), POLLOUT, 0}, {out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    if (::poll(fds, 3, guard.wait_ms()) < 0) {
      if (errno == EINTR) continue;
      fail(errno, "poll");
    }
    // Any event counts, not just POLLOUT: when the child has closed its input, poll reports an
    // error, the write fails and our end is closed.
    if (fds[0].revents) {
      ssize_t n = ::write(in.get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) in.reset();
    }
    Fd* readers[2] = {&out, &err};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // A hang-up may arrive with data still in the pipe, so reading goes on until read returns 0.
      if (!fds[i + 1].revents) continue;
      ssize_t n = ::read(readers[i]->get(), buffer, sizeof buffer);
      if (n > 0)
        sinks[i]->append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        readers[i]->reset();
    }
  }
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& arguments,
                          const ProcessOptions& options) {
  if (arguments.empty()) throw std::invalid_argument("run_process needs a program");
  // A child that exits before reading all of its input must not kill the
  // test program through SIGPIPE; the child itself gets the default back.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry close-on-exec, so these three survive into the program.
  posix_spawn_file_actions_adddup2(&actions, in.read_end.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write_end.get(), 2);
  if (!options.working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The set of default signals has no effect without this flag.
  short flags = POSIX_SPAWN_SETSIGDEF;
  // The group attribute is left at 0, which makes the child lead a new group numbered by its pid;
  // the guard's kill of -pid relies on that.
  if (options.kill_after) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attributes, flags);

  std::optional<PeakFile> peak;
  std::vector<std::string> argv_strings = arguments;
  if (options.measure_peak_rss) {
    peak.emplace();
    // The command becomes an argument of time, and %M asks for the peak resident set in KiB. This
    // must precede the call to pointers, since the insert moves the strings.
    argv_strings.insert(argv_strings.begin(),
                        {"time", "--quiet", "--format=%M", "--output=" + peak->path()});
  }
  std::vector<std::string> env_strings = merged_environment(options.environment);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  pid_t pid = 0;
  int status = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (status != 0) fail(status, "cannot start " + argv_strings[0]);

  // Our copies of the child's ends must go before the exchange: while we held a write end open,
  // the reads would never reach end of file.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();
  ProcessResult result;
  KillGuard guard(pid, options.kill_after);
  exchange(in.write_end, out.read_end, err.read_end, options.input, guard, result);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) fail(errno, "waitpid");
  }
  // A guard's kill ends GNU time too, before it could write anything.
  if (peak && WIFEXITED(wait_status)) result.peak_rss_kib = peak->kib();
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 128 + 9 = 137.
  result.exit_code =
      WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

bool program_available(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The test is <= so that an empty last part is still looked at: "/bin:" yields "/bin" and then
  // "", which stands for the current folder.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace pallion
