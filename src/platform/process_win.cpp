/*
 * Starts programs with CreateProcessW and follows them through the process handle that
 * ChildProcess keeps. start builds the command line and, when output goes to a file, the handles
 * the child inherits. wait and poll cache the exit code in exit_code_, which they and stop check
 * before touching the handle. The free functions that take a process id open a handle of their own
 * for the length of the call.
 */
#include <optional>
#include <system_error>

#include "platform/process.hpp"
#include "platform/win_text.hpp"
#include "platform/windows_command_line.hpp"

namespace pallion::platform {
namespace {

[[noreturn]] void fail(DWORD code, const std::string& what) {
  throw std::system_error(static_cast<int>(code), std::system_category(), what);
}

HANDLE native(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// A handle the child may inherit: its standard streams when they go to a
// file. Closed by the parent once the child has its own copy.
class InheritedHandle {
 public:
  explicit InheritedHandle(HANDLE handle) : handle_(handle) {}
  ~InheritedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  InheritedHandle(const InheritedHandle&) = delete;
  InheritedHandle& operator=(const InheritedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The TRUE makes the handle inheritable. A failed open comes back as INVALID_HANDLE_VALUE, which
// the caller has to check.
HANDLE open_inheritable(const std::wstring& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int exit_code_of(HANDLE process, const char* what) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) fail(::GetLastError(), what);
  return static_cast<int>(code);
}

}  // namespace

ChildProcess ChildProcess::start(const ProcessSpec& spec) {
  std::vector<std::string> words{spec.program.string()};
  words.insert(words.end(), spec.args.begin(), spec.args.end());
  // CreateProcessW may write into the command line it is given, so this must be a mutable string.
  std::wstring line = wide(join_windows_command_line(words));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Output to a file: the file is the child's standard output and error, and
  // its input is the null device. Otherwise nothing is inherited at all.
  std::optional<InheritedHandle> output, input;
  if (spec.output_file) {
    // FILE_APPEND_DATA without the right to write elsewhere puts output at the end of the file, so
    // what an earlier run left there stays.
    output.emplace(open_inheritable(spec.output_file->wstring(), FILE_APPEND_DATA, OPEN_ALWAYS));
    if (output->get() == INVALID_HANDLE_VALUE)
      fail(::GetLastError(), "cannot open " + spec.output_file->string());
    input.emplace(open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING));
    // Without this flag the three handles below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input->get();
    startup.hStdOutput = output->get();
    startup.hStdError = output->get();
  }
  DWORD flags = 0;
  if (spec.no_window) flags |= CREATE_NO_WINDOW;
  if (spec.detached) flags |= DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  // Kept in a named variable because CreateProcessW gets a pointer into it. With no working folder
  // it gets null instead, and the child starts in this process's current folder.
  const std::wstring folder = spec.working_folder ? spec.working_folder->wstring() : L"";
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(spec.program.c_str(), line.data(), nullptr, nullptr,
                        spec.output_file ? TRUE : FALSE, flags, nullptr,
                        spec.working_folder ? folder.c_str() : nullptr, &startup, &info))
    fail(::GetLastError(), "cannot start " + spec.program.string());
  ::CloseHandle(info.hThread);
  // The process handle now belongs to the ChildProcess, whose destructor closes it.
  return ChildProcess(static_cast<long>(info.dwProcessId),
                      reinterpret_cast<std::intptr_t>(info.hProcess));
}

ChildProcess::~ChildProcess() {
  // A moved-from object holds 0, so the handle is closed by its new owner alone.
  if (handle_ != 0) ::CloseHandle(native(handle_));
}

int ChildProcess::wait() {
  if (exit_code_) return *exit_code_;
  if (::WaitForSingleObject(native(handle_), INFINITE) != WAIT_OBJECT_0)
    fail(::GetLastError(), "wait");
  exit_code_ = exit_code_of(native(handle_), "wait");
  return *exit_code_;
}

std::optional<int> ChildProcess::poll() {
  if (exit_code_) return exit_code_;
  // A zero timeout only probes. The state is asked before the exit code because a running process
  // reports 259 (STILL_ACTIVE) as its code, which a program could also return itself.
  DWORD state = ::WaitForSingleObject(native(handle_), 0);
  if (state == WAIT_TIMEOUT) return std::nullopt;
  if (state != WAIT_OBJECT_0) fail(::GetLastError(), "poll");
  exit_code_ = exit_code_of(native(handle_), "poll");
  return exit_code_;
}

void ChildProcess::stop(bool) {
  // A program ended by this call gives 1 from a later wait or poll.
  if (!exit_code_) ::TerminateProcess(native(handle_), 1);
}

void make_startable(const std::filesystem::path&) {}

bool process_exists(long pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // A process that cannot be opened for lack of rights still exists.
  if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // A process object outlives its process while someone holds a handle to it, so a successful open
  // proves nothing; only a timed-out wait means it still runs.
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

void wait_for_exit(long pid, double seconds) {
  if (pid == 0) return;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;  // gone already, or not ours to look at
  ::WaitForSingleObject(process, static_cast<DWORD>(seconds * 1000));
  ::CloseHandle(process);
}

long current_process_id() {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace pallion::platform
