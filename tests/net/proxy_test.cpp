// Reading proxy addresses, the bypass list and the Windows proxy setting.
#include "net/proxy.hpp"

#include <gtest/gtest.h>

#include "net/proxy_settings.hpp"
#include "support/base64.hpp"
#include "support/environment.hpp"

namespace pallion::net {
namespace {

TEST(ParseProxy, AcceptedForms) {
  struct Case {
    const char* url;
    const char* host;
    std::uint16_t port;
    const char* shown;
  };
  const Case cases[] = {
      {"http://proxy.example:3128", "proxy.example", 3128, "http://proxy.example:3128"},
      {"http://proxy.example:3128/", "proxy.example", 3128, "http://proxy.example:3128"},
      {"HTTP://Proxy.Example:8080", "proxy.example", 8080, "http://proxy.example:8080"},
      {"http://10.0.0.1", "10.0.0.1", 80, "http://10.0.0.1:80"},
      {"proxy.example:3128", "proxy.example", 3128, "http://proxy.example:3128"},
      {"http://[::1]:3128", "::1", 3128, "http://[::1]:3128"},
      {"http://u:p@proxy:1", "proxy", 1, "http://proxy:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Proxy proxy = parse_proxy(c.url);
    EXPECT_EQ(proxy.host, c.host);
    EXPECT_EQ(proxy.port, c.port);
    EXPECT_EQ(proxy.shown, c.shown);
  }
}

TEST(ParseProxy, CredentialsOnlyFromTheAddress_PercentDecoded) {
  EXPECT_FALSE(parse_proxy("http://proxy:3128").authorization);
  EXPECT_EQ(parse_proxy("http://alice:s3cret@proxy:3128").authorization,
            "Basic " + base64_encode("alice:s3cret"));
  EXPECT_EQ(parse_proxy("http://a%40b:p%3Aw%2F@proxy:3128").authorization,
            "Basic " + base64_encode("a@b:p:w/"));
  EXPECT_EQ(parse_proxy("http://alice@proxy:3128").authorization,
            "Basic " + base64_encode("alice:"));
}

TEST(ParseProxy, RefusedForms_NameNoCredentials) {
  const char* refused[] = {
      "https://proxy:3128",           // TLS to the proxy is not spoken
      "socks5://proxy:1080",          // nor SOCKS
      "http://",                      // no host
      "http://proxy:99999",           // port out of range
      "http://proxy:0",               // port 0
      "http://proxy:31x8",            // port not a number
      "http://proxy:3128/path",       // a path
      "http://proxy:3128?q",          // a query
      "http://pro xy:3128",           // a space in the host
      "http://alice:s3cret@:3128",    // credentials but no host
      "http://alice:s3%ZZt@proxy:1",  // a broken escape
      "ftp://alice:s3cret@proxy:21",  // credentials in an address of another scheme
      "http://proxy:3128:99",         // a second port
      "http://::1:3128",              // an IPv6 address without its brackets
      "http://[::1]junk:3128",        // something between the address and its port
      "http://[::1",                  // brackets never closed
  };
  for (const char* url : refused) {
    SCOPED_TRACE(url);
    try {
      parse_proxy(url);
      ADD_FAILURE() << "accepted";
    } catch (const InvalidProxy& e) {
      EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("http://HOST:PORT"), std::string::npos);
    }
  }
}

TEST(RedactProxy, HidesEverythingBeforeTheLastAt) {
  EXPECT_EQ(redact_proxy("http://alice:s3cret@proxy:1"), "http://***@proxy:1");
  EXPECT_EQ(redact_proxy("http://u:pa/ss@proxy:1"), "http://***@proxy:1");
  EXPECT_EQ(redact_proxy("u:p@w@proxy:1"), "***@proxy:1");
  EXPECT_EQ(redact_proxy("http://proxy:1"), "http://proxy:1");
}

TEST(BypassesProxy, Table) {
  struct Case {
    const char* no_proxy;
    const char* host;
    std::uint16_t port;
    bool bypassed;
  };
  const Case cases[] = {
      {"", "origin.example", 443, false},
      {"*", "origin.example", 443, true},
      {"origin.example", "origin.example", 443, true},
      {"origin.example", "cdn.origin.example", 443, true},
      {"origin.example", "otherorigin.example", 443, false},
      {".origin.example", "origin.example", 443, true},
      {"*.origin.example", "cdn.origin.example", 443, true},
      {"ORIGIN.example", "origin.EXAMPLE", 443, true},
      {"a.example, origin.example", "origin.example", 443, true},
      {"a.example origin.example", "origin.example", 443, true},
      {"origin.example:443", "origin.example", 443, true},
      {"origin.example:8443", "origin.example", 443, false},
      {"127.0.0.1", "127.0.0.1", 18515, true},
      {"127.0.0.2", "127.0.0.1", 18515, false},
      {"[::1]:443", "::1", 443, true},
      {"::1", "::1", 443, true},
      {"10.*", "10.1.2.3", 443, true},
      {"10.*", "110.1.2.3", 443, false},
      {"<local>", "intranet", 443, true},
      {"<local>", "origin.example", 443, false},
      {"a;origin.example", "origin.example", 443, true},
      {",,", "origin.example", 443, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.no_proxy) + " / " + c.host);
    EXPECT_EQ(bypasses_proxy(c.no_proxy, c.host, c.port), c.bypassed);
  }
}

TEST(ProxyFor, NoneWhenUnsetOrBypassed_RefusesABadAddressOnlyWhenUsed) {
  EXPECT_FALSE(proxy_for({}, "origin.example", 443));
  EXPECT_FALSE(
      proxy_for({.url = "http://p:1", .no_proxy = "origin.example"}, "origin.example", 443));
  EXPECT_EQ(proxy_for({.url = "http://p:1", .no_proxy = ""}, "origin.example", 443)->port, 1);
  EXPECT_FALSE(proxy_for({.url = "gopher://p", .no_proxy = "*"}, "origin.example", 443));
  EXPECT_THROW(proxy_for({.url = "gopher://p", .no_proxy = ""}, "origin.example", 443),
               InvalidProxy);
}

TEST(WindowsProxySettings, PicksTheHttpsEntry_ThenTheCommonOne) {
  struct Case {
    const char* proxy;
    const char* bypass;
    const char* url;
    const char* no_proxy;
  };
  const Case cases[] = {
      {"proxy:3128", "", "proxy:3128", ""},
      {"http=a:1;https=b:2", "", "b:2", ""},
      {"https=b:2;ftp=c:3", "", "b:2", ""},
      {"http=a:1", "", "", ""},  // only plain HTTP goes through it
      {"ftp=c:3;proxy:9", "", "proxy:9", ""},
      {"proxy:3128", "*.corp;<local>", "proxy:3128", "*.corp,<local>"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    const ProxySettings settings = windows_proxy_settings(c.proxy, c.bypass);
    EXPECT_EQ(settings.url, c.url);
    EXPECT_EQ(settings.no_proxy, c.no_proxy);
  }
}

TEST(ProxySettings, EnvironmentFirst_LowerCaseBeforeUpperCase) {
  // Unset before set: Windows names are one variable whatever their case.
  testbench::unset_environment("https_proxy");
  testbench::unset_environment("no_proxy");
  testbench::set_environment("HTTPS_PROXY", "http://upper:1");
  testbench::set_environment("NO_PROXY", "upper.example");
  EXPECT_EQ(proxy_settings().url, "http://upper:1");
  EXPECT_EQ(proxy_settings().no_proxy, "upper.example");
  testbench::set_environment("https_proxy", "http://lower:2");
  testbench::set_environment("no_proxy", "lower.example");
  EXPECT_EQ(proxy_settings().url, "http://lower:2");
  EXPECT_EQ(proxy_settings().no_proxy, "lower.example");
  for (const char* name : {"HTTPS_PROXY", "NO_PROXY", "https_proxy", "no_proxy"})
    testbench::unset_environment(name);
  // This system has no proxy setting of its own.
  EXPECT_EQ(proxy_settings().url, "");
}

}  // namespace
}  // namespace pallion::net
