#pragma once

#include <optional>
#include <string>

// The proxy the player set for the whole system, where a system has one
// place for it: on Windows the current user's Internet Settings (the values
// ProxyEnable, ProxyServer and ProxyOverride under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings). Other
// systems have no such place and report none. Automatic configuration
// (WPAD, a PAC script) is not followed.
//
// Any thread may call it; it reads the setting at each call.
namespace pallion::platform {

struct SystemProxy {
  std::string server;  // "HOST:PORT" or "http=HOST:PORT;https=HOST:PORT"
  std::string bypass;  // "a;*.b;<local>"
};

std::optional<SystemProxy> system_proxy();

}  // namespace pallion::platform
