/*
 * Reads the current user's proxy settings from the registry into an optional result. The switch is
 * read first, and the two texts only when it is non-zero. Off, absent and unreadable settings all
 * end in the same empty answer, so a caller has no error to handle.
 */
#include <windows.h>

#include <string>

#include "platform/system_proxy.hpp"

namespace pallion::platform {
namespace {

constexpr const wchar_t* INTERNET_SETTINGS =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::optional<DWORD> read_number(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, INTERNET_SETTINGS, name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The value as UTF-8; empty when it is absent or cannot be read.
std::string read_text(const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, INTERNET_SETTINGS, name, RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS ||
      size < sizeof(wchar_t))
    return {};
  // The size is in bytes and includes the terminating null: a three-letter value needs 8 bytes, so
  // 4 characters.
  std::wstring wide(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, INTERNET_SETTINGS, name, RRF_RT_REG_SZ, nullptr, wide.data(),
                   &size) != ERROR_SUCCESS)
    return {};
  // Cuts at the first null, which would otherwise be converted into the UTF-8 text as a character.
  wide.resize(wcsnlen(wide.c_str(), wide.size()));
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

}  // namespace

std::optional<SystemProxy> system_proxy() {
  const std::optional<DWORD> enabled = read_number(L"ProxyEnable");
  if (!enabled || *enabled == 0) return std::nullopt;
  SystemProxy proxy{.server = read_text(L"ProxyServer"), .bypass = read_text(L"ProxyOverride")};
  // A switch that is on without a server counts as no proxy; an empty bypass list is accepted.
  if (proxy.server.empty()) return std::nullopt;
  return proxy;
}

}  // namespace pallion::platform
