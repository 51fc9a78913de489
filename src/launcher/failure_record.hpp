#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "support/json_text.hpp"

// How a failed run is shown and recorded. There is no log: last-error.json is
// the one diagnostic a player can send to support.
namespace pallion::launcher {

inline constexpr const char* GENERIC_FAILURE =
    "Não foi possível concluir a atualização. Verifique a conexão e tente novamente.";

// The text a face shows: an engine failure's own message, else the generic one.
std::string failure_message(const std::exception_ptr& failure);

// {"type", "message", "trace"}: the type is "UpdateError" for an engine
// failure, else a short name of the failure's kind; the trace is at most 12
// lines of the failure chain, the last naming the type and the text.
Json failure_record(const std::exception_ptr& failure);

std::string failure_type_name(const std::exception_ptr& failure);

// Writes the failure's record as last-error.json into the install folder's
// work folder. Never through a redirected work folder (a link there must not
// make the launcher write elsewhere), and never making one: a record that
// cannot be written is dropped, and the caller still tells the player.
void record_failure(const std::filesystem::path& folder, const std::exception_ptr& failure);

}  // namespace pallion::launcher
