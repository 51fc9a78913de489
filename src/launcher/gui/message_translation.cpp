/*
 * Shows the engine's Portuguese texts in the window's language by looking up the finished
 * sentence, so a text reworded in the engine without its row here stays in Portuguese.
 * engine_message hands back Portuguese and empty texts as they came, then looks for a whole match
 * in the table, and last recognises the one variable text by its beginning and passes it to
 * translate_version_query. Nothing is kept between calls, and the result is a new string that does
 * not refer to the caller's text.
 */
#include "launcher/gui/message_translation.hpp"

namespace pallion::launcher::gui {

// Rows match byte for byte, so accents, the full stop and the single "…" character must equal the
// engine's text. Adjacent literals join without a separator, so the space before a break inside a
// sentence has to stay. The array's size is also part of the header's extern declaration: adding a
// row means raising the number in both places.
const std::array<EngineMessage, 18> ENGINE_MESSAGES = {{
    {"Não foi possível conectar ao servidor de atualizações. Verifique a conexão e tente "
     "novamente.",
     "The update server could not be reached. Check your connection and try again.",
     "No se pudo conectar al servidor de actualizaciones. Revisa tu conexión e inténtalo de "
     "nuevo."},
    {"A conexão caiu durante o download. Tente novamente para continuar.",
     "The connection dropped during the download. Try again to continue.",
     "La conexión se cortó durante la descarga. Reintenta para continuar."},
    {"Espaço em disco insuficiente para preparar a atualização.",
     "Not enough disk space to prepare the update.",
     "No hay suficiente espacio en disco para preparar la actualización."},
    {"Feche todas as janelas do jogo e tente novamente.", "Close every game window and try again.",
     "Cierra todas las ventanas del juego y reintenta."},
    {"O jogo ou outro atualizador já está aberto nesta pasta.",
     "The game or another updater is already open in this folder.",
     "El juego u otro actualizador ya está abierto en esta carpeta."},
    {"Não foi possível validar a assinatura da atualização.",
     "The update signature could not be verified.",
     "No se pudo verificar la firma de la actualización."},
    {"Baixe a versão mais recente do atualizador no site do jogo.",
     "Download the latest launcher from the game's website.",
     "Descarga el launcher más reciente desde el sitio del juego."},
    {"O arquivo recebido falhou na verificação. Tente novamente.",
     "A downloaded file failed verification. Try again.",
     "Un archivo descargado no pasó la verificación. Reintenta."},
    {"Não foi possível validar o certificado HTTPS. Confira a data e hora do Windows e contate o "
     "suporte se estiverem corretas.",
     "The HTTPS certificate could not be verified. Check Windows' date and time, and contact "
     "support if they are right.",
     "No se pudo validar el certificado HTTPS. Revisa la fecha y hora de Windows y contacta al "
     "soporte si son correctas."},
    {"Atualizando o launcher…", "Updating the launcher…", "Actualizando el launcher…"},
    {"O launcher recebido falhou na verificação.", "The downloaded launcher failed verification.",
     "El launcher descargado no pasó la verificación."},
    {"Arquivo inesperado no launcher recebido.",
     "The downloaded launcher contains an unexpected file.",
     "El launcher descargado contiene un archivo inesperado."},
    {"Atualização do launcher inválida.", "Invalid launcher update.",
     "Actualización del launcher no válida."},
    // A feed head past its signed expiry: a stale mirror, or a clock far ahead.
    {"As informações de atualização estão vencidas. Confira a data e a hora do computador.",
     "The update information has expired. Check your computer's date and time.",
     "La información de actualización está vencida. Revisa la fecha y hora del equipo."},
    // The player's proxy (HTTPS_PROXY or the system's setting).
    {"O endereço do proxy (HTTPS_PROXY ou o proxy do sistema) não é válido. Use a forma "
     "http://servidor:porta.",
     "The proxy address (HTTPS_PROXY or the system proxy) is not valid. Use the form "
     "http://host:port.",
     "La dirección del proxy (HTTPS_PROXY o el proxy del sistema) no es válida. Usa la forma "
     "http://servidor:puerto."},
    {"Não foi possível conectar ao proxy. Confira o endereço do proxy e a conexão.",
     "The proxy could not be reached. Check the proxy's address and your connection.",
     "No se pudo conectar al proxy. Revisa la dirección del proxy y tu conexión."},
    {"O proxy recusou o acesso. Confira o usuário e a senha do proxy.",
     "The proxy refused access. Check the proxy's user name and password.",
     "El proxy rechazó el acceso. Revisa el usuario y la contraseña del proxy."},
    {"O proxy recusou a conexão com o servidor de atualizações.",
     "The proxy refused the connection to the update server.",
     "El proxy rechazó la conexión con el servidor de actualizaciones."},
}};

namespace {

// The version-query failure carries its HTTP status, so it cannot be a row of
// the table; it is recognised by its beginning and keeps its status part.
constexpr std::string_view VERSION_QUERY = "Não foi possível consultar a versão";
// VERSION_QUERY has no closing punctuation, so it matches whatever follows it; the translations
// are whole sentences, because everything before the status part is replaced.
constexpr std::string_view VERSION_QUERY_EN = "The version could not be checked.";
constexpr std::string_view VERSION_QUERY_ES = "No se pudo consultar la versión.";

// Replaces everything before the first " (" and keeps the rest unchanged. For example, "Não foi
// possível consultar a versão (HTTP 503)" becomes "The version could not be checked. (HTTP 503)"
// in English.
std::string translate_version_query(std::string_view text, std::string_view language) {
  // Without " (" there is no status part to keep, and cutting the text at a
  // position that does not exist would show a fragment; leave it whole.
  const auto tail = text.find(" (");
  if (text.find('(') == std::string_view::npos || tail == std::string_view::npos) {
    return std::string(text);
  }
  std::string out(language == "en" ? VERSION_QUERY_EN : VERSION_QUERY_ES);
  // tail is the position of the space, so the copied part brings its own separator.
  out += text.substr(tail);
  return out;
}

}  // namespace

std::string engine_message(std::string_view text, std::string_view language) {
  if (language == "pt-BR" || text.empty()) return std::string(text);
  for (const EngineMessage& row : ENGINE_MESSAGES) {
    // Any code but "pt-BR", handled above, and "en" gets Spanish, so a fourth language needs a new
    // column and a choice both here and in translate_version_query.
    if (row.pt_br == text) return std::string(language == "en" ? row.en : row.es);
  }
  // No table row begins with this prefix, so trying the table first cannot hide a status text.
  if (text.starts_with(VERSION_QUERY)) return translate_version_query(text, language);
  return std::string(text);
}

}  // namespace pallion::launcher::gui
