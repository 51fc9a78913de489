/*
 * Folds letter case on wide text, which CharLowerBuffW needs, and converts the result back.
 */
#include <algorithm>
#include <string>

#include "platform/file_name_order.hpp"
#include "platform/win_text.hpp"

namespace pallion::platform {

std::string name_order_key(const std::string& component) {
  std::wstring folded = wide(component);
  // Works in place on exactly the given number of characters: "Data.TXT" becomes "data.txt".
  CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return narrow(folded);
}

std::string archive_name_separators(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace pallion::platform
