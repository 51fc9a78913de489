// The address rules of Updater::address and Updater::connection: which
// addresses may be asked for at all. No connection is opened here.
#include <gtest/gtest.h>

#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "net/verified_https_connection.hpp"
#include "support/temp_folder.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

// Stands for a step that returned without throwing, so the tables can list accepted addresses
// beside the two refusal messages.
constexpr const char* ALLOWED = "";
constexpr const char* NOT_AUTHORIZED = "Endereço não autorizado para atualização.";
constexpr const char* INVALID = "Endereço inválido.";

// Made once, before the tests run, and copied into each set of options, so all the updaters here
// share one key.
const std::string KEY = testbench::raw_public_key(testbench::make_key());

UpdaterOptions with_origin(std::string origin, bool allow_http = false) {
  UpdaterOptions options;
  options.origin = std::move(origin);
  options.key = KEY;
  options.allow_http = allow_http;
  return options;
}

// Turns a step's outcome into text that can be compared. Only UpdateError counts as a refusal;
// another exception passes through and fails the test. Returning std::string copies the message,
// which would otherwise die with the exception.
template <typename Step>
std::string judged(Step step) {
  try {
    step();
    return ALLOWED;
  } catch (const UpdateError& failure) {
    return failure.what();
  }
}

// The manifest's and the recipes' checks judge the address alone; the
// downloads build a connection from it. Both must agree.
std::string outcome(const Updater& updater, const std::string& url) {
  // Both routes run on the same address. A disagreement is recorded as a failure without stopping,
  // and the caller still compares the connection's outcome with its table.
  const std::string alone = judged([&] { (void)updater.address(url); });
  const std::string connected = judged([&] { updater.connection(url); });
  EXPECT_EQ(alone, connected);
  return connected;
}

struct RuleCase {
  const char* url;
  const char* expected;
};

void check(const Updater& updater, std::initializer_list<RuleCase> cases) {
  for (const auto& c : cases) {
    // Names the address in each failure below, including a disagreement reported from inside
    // outcome().
    SCOPED_TRACE(c.url);
    EXPECT_EQ(outcome(updater, c.url), c.expected);
  }
}

TEST(Connection, HttpsOrigin_AddressRules) {
  TempFolder folder;
  Updater updater(folder.path(), with_origin("https://updates.example/updates/"));
  // The scheme may differ in case, but host, port and path must match the origin as written: even
  // ":443", the HTTPS default, is refused. The origin's final slash keeps "/updates-old/a" out. A
  // whole "." or ".." segment makes the address invalid, while "a..b" and ".c" merely contain dots
  // and pass.
  check(updater, {
                     {"https://updates.example/updates/launcher/latest.json", ALLOWED},
                     {"HTTPS://updates.example/updates/a", ALLOWED},
                     {"https://updates.example/updates/", ALLOWED},
                     {"https://updates.example:443/updates/a", NOT_AUTHORIZED},
                     {"https://Updates.Example/updates/a", NOT_AUTHORIZED},
                     {"https://user@updates.example/updates/a", NOT_AUTHORIZED},
                     {"https://updates.example/updates/a?x=1", NOT_AUTHORIZED},
                     {"https://updates.example/updates/a#top", NOT_AUTHORIZED},
                     {"https://updates.example/updates-old/a", NOT_AUTHORIZED},
                     {"https://updates.example/update/a", NOT_AUTHORIZED},
                     {"https://updates.example/UPDATES/a", NOT_AUTHORIZED},
                     {"https://other.example/updates/a", NOT_AUTHORIZED},
                     {"http://updates.example/updates/a", NOT_AUTHORIZED},
                     {"ftp://updates.example/updates/a", NOT_AUTHORIZED},
                     {"/updates/a", NOT_AUTHORIZED},
                     {"https://updates.example/updates/a/../b", INVALID},
                     {"https://updates.example/updates/./a", INVALID},
                     {"https://updates.example/updates/a/..", INVALID},
                     {"https://updates.example/updates/a/%2e%2e/b", ALLOWED},
                     {"https://updates.example/updates/a..b/.c", ALLOWED},
                 });
}

TEST(Connection, HttpAddress_NeedsAllowHttpAndAnHttpOrigin) {
  TempFolder folder;
  // The flag alone is not enough: with an HTTPS origin, an HTTP address still has the wrong
  // scheme.
  Updater https_origin(folder.path(), with_origin("https://updates.example/updates/", true));
  check(https_origin, {{"http://updates.example/updates/a", NOT_AUTHORIZED}});

  // Building the updater succeeds even though HTTP is off; the refusal comes when an address is
  // asked for.
  Updater refused(folder.path(), with_origin("http://127.0.0.1:8080/updates/"));
  check(refused, {{"http://127.0.0.1:8080/updates/a", NOT_AUTHORIZED}});

  Updater allowed(folder.path(), with_origin("http://127.0.0.1:8080/updates/", true));
  // The scheme must match in this direction too, so HTTPS is refused under an HTTP origin.
  check(allowed, {{"http://127.0.0.1:8080/updates/a", ALLOWED},
                  {"https://127.0.0.1:8080/updates/a", NOT_AUTHORIZED}});
}

TEST(Connection, GivesUnopenedConnectionHostPortAndTarget) {
  TempFolder folder;
  Updater updater(folder.path(), with_origin("https://Updates.Example/updates/"));
  // The capitals pass because the origin is spelled the same way; the host comes back in lower
  // case. The target keeps "%20" encoded, and the port, absent from the address, becomes 443.
  const auto address = updater.address("https://Updates.Example/updates/a%20b/c.json");
  EXPECT_EQ(address.scheme, "https");
  EXPECT_EQ(address.host, "updates.example");
  EXPECT_EQ(address.port, 443);
  EXPECT_EQ(address.target, "/updates/a%20b/c.json");
  auto [connection, target] = updater.connection("https://Updates.Example/updates/a%20b/c.json");
  EXPECT_EQ(target, "/updates/a%20b/c.json");
  EXPECT_EQ(connection->host(), "updates.example");
  EXPECT_EQ(connection->port(), 443);
  EXPECT_FALSE(connection->is_open());
  auto* https = dynamic_cast<net::VerifiedHTTPSConnection*>(connection.get());
  // Fatal on purpose, since the next line dereferences the pointer.
  ASSERT_NE(https, nullptr);
  EXPECT_EQ(https->context(), updater.context());

  Updater ported(folder.path(), with_origin("http://[::1]:8080/updates/", true));
  auto [plain, plain_target] = ported.connection("http://[::1]:8080/updates/x");
  // The brackets around an IPv6 address belong to the URL syntax and are not part of the host.
  EXPECT_EQ(plain->host(), "::1");
  EXPECT_EQ(plain->port(), 8080);
  EXPECT_EQ(dynamic_cast<net::VerifiedHTTPSConnection*>(plain.get()), nullptr);

  Updater default_http(folder.path(), with_origin("http://localhost/updates/", true));
  EXPECT_EQ(default_http.connection("http://localhost/updates/x").first->port(), 80);
}

}  // namespace
}  // namespace pallion
