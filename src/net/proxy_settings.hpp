#pragma once

#include <string_view>

#include "net/proxy.hpp"

// Where a player's proxy setting is found: HTTPS_PROXY or https_proxy (with
// NO_PROXY or no_proxy) on every system, else the system's own setting on
// Windows (platform/system_proxy.hpp).
//
// Any thread may call these; the environment is read at each call.
namespace pallion::net {

ProxySettings proxy_settings();

// The settings of a Windows proxy text ("HOST:PORT", or per scheme
// "http=HOST:PORT;https=HOST:PORT") and its bypass list ("a;*.b;<local>"):
// the https entry, else the one without a scheme; semicolons of the bypass
// list become commas.
ProxySettings windows_proxy_settings(std::string_view proxy, std::string_view bypass);

}  // namespace pallion::net
