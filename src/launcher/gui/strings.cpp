/*
 * Holds the launcher's texts per language and looks them up by key. A lookup goes through the
 * language's table, then the key, and last through the placeholders, which are replaced only when
 * the caller passes fields. A missing language or key falls back to something printable instead of
 * failing, so callers need not check the result. The tables are constant, and the returned text is
 * the caller's own copy.
 */
#include "launcher/gui/strings.hpp"

#include <algorithm>

namespace pallion::launcher::gui {

// The match is exact, case included: "pt-BR" is known, "pt-br" and "pt" are not.
bool known_language(std::string_view code) {
  return std::find(LANGUAGES.begin(), LANGUAGES.end(), code) != LANGUAGES.end();
}

// The names in braces are a contract with the callers: a renamed placeholder no longer matches the
// field passed for it and shows up as "{name}" in the window. A key added to one language belongs
// in the others too, since a missing key is not looked up in English but shown as the key itself.
// The map is filled during program start, so another source file's global initialiser must not
// rely on it.
const StringTable STRINGS = {
    {"pt-BR",
     {
         {"checking", "Verificando atualizações…"},
         {"updating", "Atualizando o jogo"},
         {"installing", "Instalando o jogo"},
         {"ready", "Pronto para jogar"},
         {"play", "JOGAR"},
         {"retry", "TENTAR NOVAMENTE"},
         {"repair", "Verificar arquivos"},
         {"folder", "Abrir pasta"},
         {"cancel", "Cancelar"},
         {"running", "Jogo em execução"},
         {"news", "Novidades"},
         {"server", "Servidor"},
         {"online", "Online"},
         {"offline", "Offline"},
         {"unknown", "Verificando…"},
         {"installed", "Instalada"},
         {"latest", "Mais recente"},
         {"none", "—"},
         {"failed", "Não foi possível atualizar"},
         {"anyway", "JOGAR ASSIM MESMO"},
         {"crashed", "O jogo encerrou com erro. Os relatórios ficam na pasta do jogo."},
         {"downloaded", "{mb} baixados"},
         {"speed", "{speed}/s"},
         {"eta", "restam {eta}"},
         {"upToDate", "Seu jogo está atualizado."},
         {"generic", "Verifique a conexão e tente novamente."},
         {"version", "Versão {version}"},
         {"launcher", "Launcher {version}"},
     }},
    {"en",
     {
         {"checking", "Checking for updates…"},
         {"updating", "Updating the game"},
         {"installing", "Installing the game"},
         {"ready", "Ready to play"},
         {"play", "PLAY"},
         {"retry", "TRY AGAIN"},
         {"repair", "Verify files"},
         {"folder", "Open folder"},
         {"cancel", "Cancel"},
         {"running", "Game running"},
         {"news", "News"},
         {"server", "Server"},
         {"online", "Online"},
         {"offline", "Offline"},
         {"unknown", "Checking…"},
         {"installed", "Installed"},
         {"latest", "Latest"},
         {"none", "—"},
         {"failed", "The update could not finish"},
         {"anyway", "PLAY ANYWAY"},
         {"crashed", "The game closed with an error. Reports are in the game folder."},
         {"downloaded", "{mb} downloaded"},
         {"speed", "{speed}/s"},
         {"eta", "{eta} left"},
         {"upToDate", "Your game is up to date."},
         {"generic", "Check your connection and try again."},
         {"version", "Version {version}"},
         {"launcher", "Launcher {version}"},
     }},
    {"es",
     {
         {"checking", "Buscando actualizaciones…"},
         {"updating", "Actualizando el juego"},
         {"installing", "Instalando el juego"},
         {"ready", "Listo para jugar"},
         {"play", "JUGAR"},
         {"retry", "REINTENTAR"},
         {"repair", "Verificar archivos"},
         {"folder", "Abrir carpeta"},
         {"cancel", "Cancelar"},
         {"running", "Juego en ejecución"},
         {"news", "Novedades"},
         {"server", "Servidor"},
         {"online", "En línea"},
         {"offline", "Sin conexión"},
         {"unknown", "Comprobando…"},
         {"installed", "Instalada"},
         {"latest", "Más reciente"},
         {"none", "—"},
         {"failed", "No se pudo actualizar"},
         {"anyway", "JUGAR DE TODOS MODOS"},
         {"crashed", "El juego se cerró con un error. Los informes están en la carpeta del juego."},
         {"downloaded", "{mb} descargados"},
         {"speed", "{speed}/s"},
         {"eta", "quedan {eta}"},
         {"upToDate", "Tu juego está actualizado."},
         {"generic", "Revisa tu conexión e inténtalo de nuevo."},
         {"version", "Versión {version}"},
         {"launcher", "Launcher {version}"},
     }},
};

namespace {

// The first field of that name wins when a name is given twice. The pointer leads into the
// caller's fields and lasts only as long as they do.
const std::string* field_value(const Fields& fields, std::string_view name) {
  for (const auto& [field, value] : fields) {
    if (field == name) return &value;
  }
  return nullptr;
}

// One pass from left to right; a placeholder without a field stays as it is,
// so a caller that forgets a field sees "{name}" rather than losing text.
std::string fill(std::string_view text, const Fields& fields) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    // Without an opening brace close becomes npos as well, so the single test below ends the loop
    // both for a text with no more placeholders and for a brace that is never closed.
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    // With "{mb} downloaded" and mb = "12", open is 0 and close is 3: nothing is copied before the
    // brace, the name is "mb", "12" is added, and the scan goes on at 4 with " downloaded" left
    // for the tail.
    out += text.substr(at, open - at);
    const std::string* value = field_value(fields, text.substr(open + 1, close - open - 1));
    out += value ? std::string_view(*value) : text.substr(open, close - open + 1);
    // The scan moves on in the template and not in the output, so braces inside a field's value
    // are never taken for placeholders.
    at = close + 1;
  }
  // The tail after the last closed placeholder, which includes a brace left open. For a text that
  // ends in a placeholder it is empty.
  out += text.substr(std::min(at, text.size()));
  return out;
}

}  // namespace

std::string t(std::string_view language, std::string_view key, const Fields& fields) {
  auto table = STRINGS.find(language);
  // The fallback is "en" and not DEFAULT_LANGUAGE. The result is used without another check, so
  // the "en" table must stay in STRINGS.
  if (table == STRINGS.end()) table = STRINGS.find("en");
  const auto entry = table->second.find(key);
  // For an unknown key the text is a view of the caller's key, which is one reason the result is
  // returned as a string of its own.
  const std::string_view text = entry == table->second.end() ? key : entry->second;
  if (fields.empty()) return std::string(text);
  return fill(text, fields);
}

}  // namespace pallion::launcher::gui
