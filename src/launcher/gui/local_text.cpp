/*
 * Reduces loosely typed JSON to display text. Both public functions end in plain_text, where a
 * zero, or a value that is neither text nor a number, becomes an empty string, so an empty result
 * means there is nothing to show.
 */
#include "launcher/gui/local_text.hpp"

namespace pallion::launcher::gui {
namespace {

std::string plain_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer() || value.is_number_unsigned()) {
    return value == 0 ? std::string() : value.dump();
  }
  if (value.is_number_float()) return value.get<double>() == 0 ? std::string() : value.dump();
  return {};
}

}  // namespace

std::string local_text(const Json& value, std::string_view language) {
  if (!value.is_object()) return plain_text(value);
  for (std::string_view code : {language, std::string_view("en")}) {
    const auto found = value.find(std::string(code));
    if (found == value.end()) continue;
    std::string text = plain_text(*found);
    if (!text.empty()) return text;
  }
  // begin() may only be read on an object that has members, hence the check first.
  return value.empty() ? std::string() : plain_text(value.begin().value());
}

std::string version_text(const Json& record) {
  if (!record.is_object()) return {};
  const auto found = record.find("version");
  return found == record.end() ? std::string() : plain_text(*found);
}

}  // namespace pallion::launcher::gui
