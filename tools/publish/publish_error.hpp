#pragma once

#include <stdexcept>

namespace pallion::publish {

// A failure the publisher can act on. Its text is one line, shown as it is
// and ending the command with a non-zero exit.
class PublishError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pallion::publish
