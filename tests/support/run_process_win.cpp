// The Windows side of run_process: CreateProcessW with three pipes, the two
// outputs drained by threads of their own so that a child filling one pipe
// while we read the other cannot stall.
// psapi.h needs the types that windows.h declares, so it comes second.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/win_text.hpp"
#include "platform/windows_command_line.hpp"
#include "support/run_process.hpp"

namespace pallion {
namespace {

using platform::wide;

[[noreturn]] void fail(DWORD error, const std::string& what) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// Closes its handle on every path out of run_process.
class Handle {
 public:
  Handle() = default;
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void reset() {
    if (handle_) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// One end is the child's (inheritable), the other ours (not inherited).
struct Pipe {
  Handle read_end, write_end;
  explicit Pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!::CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) fail(::GetLastError(), "pipe");
    HANDLE ours = child_reads ? write_end.get() : read_end.get();
    ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  }
};

// The inherited environment with the extra entries, as a block sorted by
// name without regard to case, as Windows keeps it.
std::wstring environment_block(const std::vector<std::string>& extra) {
  std::map<std::wstring, std::wstring> by_name;
  auto key = [](std::wstring name) {
    ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
  };
  LPWCH inherited = ::GetEnvironmentStringsW();
  for (LPWCH entry = inherited; *entry; entry += wcslen(entry) + 1) {
    std::wstring text(entry);
    by_name[key(text.substr(0, text.find(L'=', 1)))] = text;
  }
  ::FreeEnvironmentStringsW(inherited);
  for (const std::string& entry : extra) {
    std::wstring text = wide(entry);
    by_name[key(text.substr(0, text.find(L'=')))] = text;
  }
  std::wstring block;
  for (const auto& [name, entry] : by_name) block += entry + L'\0';
  return block + L'\0';
}

void drain(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

// The program as Windows finds it: a name without a folder is looked for on
// PATH, with ".exe" added when it has no extension.
std::wstring program_path(const std::string& program) {
  std::wstring name = wide(program);
  if (name.find_first_of(L"/\\") != std::wstring::npos) return name;
  wchar_t found[MAX_PATH];
  if (::SearchPathW(nullptr, name.c_str(), L".exe", MAX_PATH, found, nullptr) == 0)
    fail(ERROR_FILE_NOT_FOUND, "cannot start " + program);
  return found;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& arguments,
                          const ProcessOptions& options) {
  if (arguments.empty()) throw std::invalid_argument("run_process needs a program");
  Pipe in(true), out(false), err(false);
  std::wstring program = program_path(arguments[0]);
  std::wstring line = wide(platform::join_windows_command_line(arguments));
  std::wstring environment = environment_block(options.environment);
  std::wstring folder = options.working_folder.wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read_end.get();
  startup.hStdOutput = out.write_end.get();
  startup.hStdError = err.write_end.get();
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
    fail(::GetLastError(), "cannot start " + arguments[0]);
  ::CloseHandle(info.hThread);
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();
  ProcessResult result;
  std::thread out_reader([&] { drain(out.read_end.get(), result.out); });
  std::thread err_reader([&] { drain(err.read_end.get(), result.err); });
  DWORD written = 0;
  if (!options.input.empty())
    ::WriteFile(in.write_end.get(), options.input.data(), static_cast<DWORD>(options.input.size()),
                &written, nullptr);
  in.write_end.reset();
  ::WaitForSingleObject(info.hProcess, INFINITE);
  out_reader.join();
  err_reader.join();
  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  PROCESS_MEMORY_COUNTERS counters{};
  if (::GetProcessMemoryInfo(info.hProcess, &counters, sizeof counters))
    result.peak_rss_kib = static_cast<long>(counters.PeakWorkingSetSize / 1024);
  ::CloseHandle(info.hProcess);
  result.exit_code = static_cast<int>(code);
  return result;
}

// Only Windows programs count: a POSIX tool (zip, python3, openssl) would be
// started by wine without a handle to wait on or an exit code to read.
bool program_available(const std::string& name) {
  wchar_t found[MAX_PATH];
  return ::SearchPathW(nullptr, wide(name).c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
}

}  // namespace pallion
