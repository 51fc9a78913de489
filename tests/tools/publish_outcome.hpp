#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "publish/commands.hpp"

// Runs the publisher's commands in-process, as its main would, for tests.
namespace pallion::publish {

struct Outcome {
  int code;
  std::string out, err;
};

inline Outcome publish(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = run_publish(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace pallion::publish
