#pragma once

#include <exception>
#include <functional>
#include <string>

// What a test asks of an action that may fail: the text of its failure.
namespace pallion::testbench {

// The failure's text, or "(none)" when the action returns.
inline std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(none)";
}

}  // namespace pallion::testbench
