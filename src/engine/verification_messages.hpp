#pragma once

// What the launcher says when received content fails its checks. The
// publisher's audit reports the same texts, so that a publisher reads in
// advance exactly what a player would meet.
namespace pallion {

// A signed document whose signature, envelope or JSON text fails.
inline constexpr const char* DOCUMENT_UNVERIFIED =
    "Não foi possível validar a assinatura da atualização.";

// A download decoded to more bytes than its row, to another digest, or from
// a broken deflate stream.
inline constexpr const char* RECEIVED_WRONG_SIZE = "Tamanho incorreto no arquivo recebido.";
inline constexpr const char* RECEIVED_UNVERIFIED =
    "O arquivo recebido falhou na verificação. Tente novamente.";
inline constexpr const char* RECEIVED_CORRUPT =
    "O arquivo recebido está corrompido. Tente novamente.";

// The whole release archive of a first install, and its members.
inline constexpr const char* ARCHIVE_UNVERIFIED = "O pacote recebido falhou na verificação.";
inline constexpr const char* MEMBER_WRONG_SIZE = "Tamanho inválido no pacote.";
inline constexpr const char* MEMBER_CORRUPT = "Arquivo corrompido no pacote.";

// A resource pack's member, the pack rebuilt from them, and the launcher.
inline constexpr const char* RESOURCE_UNVERIFIED =
    "O recurso recebido falhou na verificação. Tente novamente.";
inline constexpr const char* REBUILT_PACK_UNVERIFIED =
    "O pacote reconstruído falhou na verificação. A instalação foi preservada.";
inline constexpr const char* LAUNCHER_UNVERIFIED = "O launcher recebido falhou na verificação.";

// A resource pack that changed without the recipe to rebuild it.
inline constexpr const char* NO_PACK_RECIPE =
    "A atualização não contém os recursos incrementais do pacote.";

}  // namespace pallion
