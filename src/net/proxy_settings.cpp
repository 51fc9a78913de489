/*
 * Finds the proxy setting, asking the environment first and the platform second. The two sources
 * are never mixed: a proxy address from the environment comes with the environment's bypass list,
 * while a system setting brings its own list and replaces both values. The system's text is first
 * reduced to one address.
 */
#include "net/proxy_settings.hpp"

#include <cstdlib>
#include <string>

#include "platform/system_proxy.hpp"

namespace pallion::net {
namespace {

// The lower-case name first, as most tools read them; an empty value counts
// as not set.
std::string environment(const char* lower_name, const char* upper_name) {
  for (const char* name : {lower_name, upper_name}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

ProxySettings windows_proxy_settings(std::string_view proxy, std::string_view bypass) {
  std::string https_entry, plain_entry;
  std::size_t start = 0;
  // The bound is inclusive so that a text ending in ";" gives one last empty entry, which changes
  // nothing.
  while (start <= proxy.size()) {
    const auto end = proxy.find(';', start);
    const auto entry =
        trimmed(proxy.substr(start, end == std::string_view::npos ? end : end - start));
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // The first entry of each kind wins. Entries for other schemes are passed over, so
      // "http=a:80" alone leaves the address empty, which means no proxy.
      if (plain_entry.empty()) plain_entry = entry;
    } else if (trimmed(entry.substr(0, equals)) == "https" && https_entry.empty()) {
      https_entry = trimmed(entry.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string no_proxy(bypass);
  for (char& c : no_proxy) {
    if (c == ';') c = ',';
  }
  return {.url = https_entry.empty() ? plain_entry : https_entry, .no_proxy = no_proxy};
}

ProxySettings proxy_settings() {
  ProxySettings settings{.url = environment("https_proxy", "HTTPS_PROXY"),
                         .no_proxy = environment("no_proxy", "NO_PROXY")};
  if (!settings.url.empty()) return settings;
  if (auto system = platform::system_proxy())
    return windows_proxy_settings(system->server, system->bypass);
  return settings;
}

}  // namespace pallion::net
