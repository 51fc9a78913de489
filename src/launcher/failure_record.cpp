#include "launcher/failure_record.hpp"

#include <cxxabi.h>

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "engine/update_error.hpp"
#include "platform/file_attributes.hpp"
#include "support/durable_file.hpp"
#include "support/unicode_text.hpp"

namespace pallion::launcher {
namespace {

std::string demangled(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter; when it fails,
  // the raw name from type_info is used.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string text = status == 0 && name ? name.get() : type.name();
  // A failure thrown with a cause attached is a wrapper around its own type.
  const std::string wrapper = "std::_Nested_exception<";
  // Cuts the prefix and the closing bracket, so a wrapped pallion::launcher::UsageError becomes
  // that name here and UsageError on return.
  if (text.rfind(wrapper, 0) == 0 && text.back() == '>')
    text = text.substr(wrapper.size(), text.size() - wrapper.size() - 1);
  // The last component is enough to tell the kind; namespaces add noise.
  auto colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

std::string type_of(const std::exception& e) {
  if (dynamic_cast<const UpdateError*>(&e)) return "UpdateError";
  // filesystem_error derives from system_error, so it has to be tested first or it would be named
  // SystemError.
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return "FileSystemError";
  if (dynamic_cast<const std::system_error*>(&e)) return "SystemError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "OutOfMemory";
  return demangled(typeid(e));
}

// The text of a failure as JSON can carry it: invalid UTF-8 from a system
// message must not make the record itself unwritable.
std::string printable(const char* text) {
  std::string s = text ? text : "";
  return valid_utf8(s) ? s : cp437_to_utf8(s);
}

void collect(const std::exception_ptr& failure, std::vector<std::string>& lines) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // Causes are collected before the failure itself, so the deepest one comes first and the
    // outermost last.
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      collect(std::current_exception(), lines);
    }
    lines.push_back(type_of(e) + ": " + printable(e.what()));
  } catch (...) {
    lines.push_back("UnknownFailure: a failure that carries no text");
  }
}

}  // namespace

void record_failure(const std::filesystem::path& folder, const std::exception_ptr& failure) {
  namespace fs = std::filesystem;
  fs::path work = folder / ".kvx-update";
  try {
    // The platform's own test: the library's symlink_status follows links
    // on Windows and sees no junction, so it would let the write through.
    if (platform::is_link_or_reparse_point(work) || !fs::is_directory(work)) return;
    write_file(work / "last-error.json", people_json(failure_record(failure)));
  } catch (...) {
  }
}

std::string failure_type_name(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return type_of(e);
  } catch (...) {
    return "UnknownFailure";
  }
}

std::string failure_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UpdateError& e) {
    return e.what();
  } catch (...) {
    return GENERIC_FAILURE;
  }
}

Json failure_record(const std::exception_ptr& failure) {
  std::vector<std::string> lines;
  collect(failure, lines);
  // Drops lines from the front: of 15, the 3 deepest causes go and the outermost failure stays.
  if (lines.size() > 12) lines.erase(lines.begin(), lines.end() - 12);
  Json record = Json::object();
  record["type"] = failure_type_name(failure);
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    message = printable(e.what());
  } catch (...) {
  }
  // Stays empty for a thrown value that is not a std::exception; the trace still gets its
  // UnknownFailure line.
  record["message"] = message;
  record["trace"] = lines;
  return record;
}

}  // namespace pallion::launcher
