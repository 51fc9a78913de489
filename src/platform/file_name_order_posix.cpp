/*
 * Returns both names as they came, since letter case and "\" are plain parts of a name here.
 */
#include "platform/file_name_order.hpp"

namespace pallion::platform {

std::string name_order_key(const std::string& component) {
  return component;
}

std::string archive_name_separators(std::string name) {
  return name;
}

}  // namespace pallion::platform
