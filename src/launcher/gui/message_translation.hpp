#pragma once

#include <array>
#include <string>
#include <string_view>

// The engine speaks Brazilian Portuguese only; the window speaks three
// languages. Rather than teach the engine about languages, the window looks up
// the engine's finished texts here and shows a translation where one exists.
//
// Pure functions over constant tables: callable from any thread.
namespace pallion::launcher::gui {

// One engine text (matched exactly, as a whole) with its translations.
struct EngineMessage {
  std::string_view pt_br;
  std::string_view en;
  std::string_view es;
};

extern const std::array<EngineMessage, 18> ENGINE_MESSAGES;

// The text to show for an engine text in language ("pt-BR", "en" or "es").
// Texts without a translation stay in Portuguese.
std::string engine_message(std::string_view text, std::string_view language);

}  // namespace pallion::launcher::gui
