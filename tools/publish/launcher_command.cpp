/*
 * Publishes a launcher package into an origin folder by itself, forces the placed files to
 * storage, and only then prints the record that a feed head can carry.
 */
#include "publish/commands.hpp"
#include "publish/launcher_archive.hpp"

namespace pallion::publish {

int launcher_command(const CommandLine& options, std::ostream& out) {
  std::string origin_url = options.required("origin-url");
  if (origin_url.empty() || origin_url.back() != '/') origin_url += '/';
  OriginPlacement placement(options.required("out"));
  Json record =
      publish_launcher(options.required("package"), options.required("out"), origin_url, placement);
  placement.make_durable();
  out << people_json(record) << "\n";
  return 0;
}

}  // namespace pallion::publish
