// A hostile origin that drips a body one byte every 20 seconds stays under
// every read time-out; the minimum rate ends it after a minute, but the
// player need not wait for that: the cancel flag stops the download after
// the next byte, keeps what arrived for a later run, and never turns into
// the dropped-connection failure.
#include <gtest/gtest.h>

#include "engine/download.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

TEST(SlowDrip, CancelStopsTheDownloadAfterTheNextByteAndKeepsIt) {
  TempFolder served, install;
  testbench::write_file_bytes(served.path() / "updates" / "object", std::string(4096, 'd'));
  testbench::Origin origin({.root = served.path()});
  origin.fault("/updates/object", {.drip_seconds = 20});
  // The player cancels once the drip has begun: after its first byte, which
  // a loaded machine may take long to connect for.
  auto cancel = std::make_shared<CancelFlag>();
  UpdaterOptions options;
  options.cancel = cancel;
  options.progress = [cancel](const std::string&, std::int64_t done, std::int64_t) {
    if (done >= 1) cancel->set();
  };
  options.origin = origin.url("/updates/");
  options.key = testbench::raw_public_key(testbench::make_key());
  options.ca_bundle = testbench::Certificates::shared().ca_pem;
  Updater updater(install.path(), std::move(options));
  fs::path part = updater.work / "object.part";
  std::string outcome;
  try {
    download(updater, origin.url("/updates/object"), 0, 4096, part, "Baixando o jogo…");
  } catch (const Cancelled&) {
    outcome = "cancelled";
  } catch (const UpdateError& failure) {
    outcome = failure.what();
  }
  EXPECT_EQ(outcome, "cancelled");
  EXPECT_GE(fs::file_size(part), 1u);
  EXPECT_LE(fs::file_size(part), 2u);
  EXPECT_EQ(origin.requests().size(), 1u);
}

}  // namespace
}  // namespace pallion
