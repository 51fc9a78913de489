#pragma once

#include <stdexcept>
#include <string>

// The engine's one failure type that a user sees. Its text is the finished
// Brazilian Portuguese message, shown unchanged (the launcher window
// translates it for display). Failures no check names stay what they are.
namespace pallion {

class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A run stopped through the cancel flag. Its text never varies.
class Cancelled : public UpdateError {
 public:
  static constexpr const char* MESSAGE =
      "Atualização cancelada. Os arquivos baixados serão reaproveitados.";
  Cancelled() : UpdateError(MESSAGE) {}
};

// A signed document whose JSON has the wrong shape (a missing key, a value of
// the wrong kind) where no check names the fault: it is not an UpdateError,
// so the faces show their generic message for it.
class MalformedDocument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pallion
