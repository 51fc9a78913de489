/*
 * Checks how a URL is taken apart and what follows from its scheme. split_url cuts the text into
 * pieces, which a table compares field by field, and port() on its result turns the port's text
 * into a number. The scheme keeps the case it was written in, so default_port and is_https are
 * tried with capitals too. The tests share no state.
 */
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pallion::net {
namespace {

struct SplitCase {
  std::string url;
  std::string scheme, netloc;
  // Empty when the URL has no "@" part, as opposed to a part with no text.
  std::optional<std::string> userinfo;
  std::string host, port_text, path, query, fragment;
};

TEST(SplitUrl, Parts_Table) {
  const SplitCase cases[] = {
      {"https://Host.Example/updates/a", "https", "Host.Example", std::nullopt, "host.example", "",
       "/updates/a", "", ""},
      {"HTTPS://h:443/p?q=1#f", "HTTPS", "h:443", std::nullopt, "h", "443", "/p", "q=1", "f"},
      {"https://user:pw@h:8443/p", "https", "user:pw@h:8443", "user:pw", "h", "8443", "/p", "", ""},
      {"https://a@b@h/p", "https", "a@b@h", "a@b", "h", "", "/p", "", ""},
      {"https://[::1]:8443/x", "https", "[::1]:8443", std::nullopt, "::1", "8443", "/x", "", ""},
      {"https://[FE80::1]/x", "https", "[FE80::1]", std::nullopt, "fe80::1", "", "/x", "", ""},
      {"https://h", "https", "h", std::nullopt, "h", "", "", "", ""},
      {"https://h?x", "https", "h", std::nullopt, "h", "", "", "x", ""},
      {"https://h:/p", "https", "h:", std::nullopt, "h", "", "/p", "", ""},
      {"/updates/a", "", "", std::nullopt, "", "", "/updates/a", "", ""},
      {"https:/updates/a", "https", "", std::nullopt, "", "", "/updates/a", "", ""},
      {"https://h/a%2F..%2Fb", "https", "h", std::nullopt, "h", "", "/a%2F..%2Fb", "", ""},
      {"https://h/p?#", "https", "h", std::nullopt, "h", "", "/p", "", ""},
      {"1http://h/p", "", "", std::nullopt, "", "", "1http://h/p", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = split_url(c.url);
    EXPECT_EQ(got.scheme, c.scheme);
    EXPECT_EQ(got.netloc, c.netloc);
    EXPECT_EQ(got.userinfo, c.userinfo);
    EXPECT_EQ(got.host, c.host);
    EXPECT_EQ(got.port_text, c.port_text);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.query, c.query);
    EXPECT_EQ(got.fragment, c.fragment);
  }
}

// Port 0 is a number, not a missing port. 65535 is the largest that fits 16 bits; cut to that
// size, 65536 would pass as 0 and 123456 as 57920.
TEST(SplitUrl, Port_ParsedOrRefused) {
  EXPECT_EQ(split_url("https://h:8443/").port(), std::optional<std::uint16_t>(8443));
  EXPECT_EQ(split_url("https://h:0/").port(), std::optional<std::uint16_t>(0));
  EXPECT_EQ(split_url("https://h:65535/").port(), std::optional<std::uint16_t>(65535));
  EXPECT_EQ(split_url("https://h/").port(), std::nullopt);
  for (const char* bad :
       {"https://h:65536/", "https://h:x1/", "https://h:-1/", "https://h:123456/"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(split_url(bad).port(), InvalidUrl);
  }
}

TEST(DefaultPort, ByScheme) {
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("HTTPS"), 443);
  EXPECT_EQ(default_port("http"), 80);
}

TEST(IsHttps, SchemeComparedWithoutCase) {
  for (const char* yes : {"https", "HTTPS", "Https"}) EXPECT_TRUE(is_https(yes)) << yes;
  // The whole scheme must match: "httpss" and "https:" only begin with it.
  for (const char* no : {"http", "", "httpss", "ftp", "https:"}) EXPECT_FALSE(is_https(no)) << no;
}

}  // namespace
}  // namespace pallion::net
