#pragma once

#include "net/net_error.hpp"

// The engine's messages for a proxy that stands between the player and the
// origin, shared by the signed documents and the downloads.
namespace pallion {

inline constexpr const char* PROXY_INVALID =
    "O endereço do proxy (HTTPS_PROXY ou o proxy do sistema) não é válido. Use a forma "
    "http://servidor:porta.";
inline constexpr const char* PROXY_UNREACHABLE =
    "Não foi possível conectar ao proxy. Confira o endereço do proxy e a conexão.";
inline constexpr const char* PROXY_CREDENTIALS =
    "O proxy recusou o acesso. Confira o usuário e a senha do proxy.";
inline constexpr const char* PROXY_REFUSED =
    "O proxy recusou a conexão com o servidor de atualizações.";

// PROXY_CREDENTIALS for a 407 (or 401), PROXY_REFUSED for any other refusal.
const char* proxy_refused_message(const net::ProxyRefused& refusal);

}  // namespace pallion
