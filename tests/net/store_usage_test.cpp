// Which certificates of a Windows system store may vouch for servers, from
// what the store reports of their enhanced key usage.
#include "net/store_usage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pallion::net {
namespace {

TEST(StoreUsage, EveryUseOrAListNamingServers_NoneOrOtherUsesPassedOver) {
  struct Case {
    const char* what;
    std::vector<std::string_view> identifiers;
    bool reported_not_found;
    bool vouches;
  };
  const Case cases[] = {
      // Neither the certificate nor the store restricts it, as most roots:
      // the store lists nothing and reports the list as not found.
      {"no usage set anywhere", {}, true, true},
      // The player or the administrator disabled all its purposes: an empty
      // list that is there.
      {"every purpose disabled", {}, false, false},
      {"server authentication", {SERVER_AUTHENTICATION}, false, true},
      {"among others", {"1.3.6.1.5.5.7.3.4", SERVER_AUTHENTICATION}, false, true},
      {"client authentication only", {"1.3.6.1.5.5.7.3.2"}, false, false},
      {"a longer identifier", {"1.3.6.1.5.5.7.3.12"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vouches_for_servers(c.identifiers, c.reported_not_found), c.vouches);
  }
}

}  // namespace
}  // namespace pallion::net
