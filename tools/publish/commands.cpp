/*
 * Finds the command named by the first argument, parses the rest against that command's own
 * options, runs it and turns the outcome into an exit code. The table ties each name to its
 * allowed options and its function, so parsing and dispatch need no code per command. Exit code 2
 * stands for wrong usage and 1 for an exception during the work; otherwise the command's own
 * result is passed on.
 */
#include "publish/commands.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include "publish/publish_error.hpp"

namespace pallion::publish {
namespace {

constexpr const char* USAGE =
    "usage: pallion-publish keygen --out KEY.pem\n"
    "       pallion-publish sign --key KEY.pem --in PAYLOAD --out ENVELOPE\n"
    "       pallion-publish verify --public HEX --in ENVELOPE [--builtin]\n"
    "       pallion-publish release --key KEY.pem --game DIR --version V --sequence N\n"
    "                               --origin-url URL --out ORIGIN_DIR\n"
    "                               [--rows objects|ranges|mixed] [--news FILE]\n"
    "                               [--launcher DIST] [--expires-in DAYS]\n"
    "       pallion-publish refresh --key KEY.pem --origin ORIGIN_DIR [--expires-in DAYS]\n"
    "       pallion-publish audit --origin ORIGIN_DIR --public HEX[,HEX] [--previous VERSION]\n"
    "       pallion-publish launcher --package DIST --origin-url URL --out ORIGIN_DIR\n"
    "       pallion-publish recipe --pack FILE --url URL\n";

// The two sets are handed to CommandLine as the complete list of accepted options, so an option
// has to be added here before the command can read it.
struct Command {
  std::set<std::string> values;
  std::set<std::string> flags;
  std::function<int(const CommandLine&, std::ostream& out, std::ostream& err)> run;
};

// Built on the first call and kept until the program ends, so iterators and references into it
// stay valid. The lambdas give the commands one signature: most drop the error stream, while
// verify drops the output stream and writes to the error stream.
const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = {
      {"keygen", {{"out"}, {}, [](auto& o, auto& out, auto&) { return keygen_command(o, out); }}},
      {"sign",
       {{"key", "in", "out"}, {}, [](auto& o, auto& out, auto&) { return sign_command(o, out); }}},
      {"release",
       {{"key", "game", "version", "sequence", "origin-url", "out", "news", "rows", "launcher",
         "expires-in"},
        {},
        [](auto& o, auto& out, auto&) { return release_command(o, out); }}},
      {"launcher",
       {{"package", "origin-url", "out"},
        {},
        [](auto& o, auto& out, auto&) { return launcher_command(o, out); }}},
      {"recipe",
       {{"pack", "url"}, {}, [](auto& o, auto& out, auto&) { return recipe_command(o, out); }}},
      {"refresh",
       {{"key", "origin", "expires-in"},
        {},
        [](auto& o, auto& out, auto&) { return refresh_command(o, out); }}},
      {"audit",
       {{"origin", "public", "previous"},
        {},
        [](auto& o, auto& out, auto&) { return audit_command(o, out); }}},
      {"verify",
       {{"public", "in"},
        {"builtin"},
        [](auto& o, auto&, auto& err) { return verify_command(o, err); }}},
  };
  return table;
}

}  // namespace

int run_publish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Asking for help is a success and prints to the output; giving no arguments prints the same
  // text as an error. The test for empty comes first, as args[0] would not exist.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << USAGE;
    return args.empty() ? 2 : 0;
  }
  auto command = commands().find(args[0]);
  try {
    // Thrown inside the try so that an unknown command gets the same message, usage text and exit
    // code as a bad option.
    if (command == commands().end()) throw UsageError("unknown command '" + args[0] + "'");
    CommandLine options({args.begin() + 1, args.end()}, command->second.values,
                        command->second.flags);
    return command->second.run(options, out, err);
  } catch (const UsageError& e) {
    // The handlers run from the most specific type to the most general: filesystem_error is a
    // system_error, and that is a std::exception, so a general one placed first would hide the
    // others. Only usage errors print the usage text.
    err << "pallion-publish: " << e.what() << "\n" << USAGE;
    return 2;
  } catch (const std::filesystem::filesystem_error& e) {
    // Names the path on its own, followed by the system's reason; checks that call the throwing
    // form of file_size end up here.
    err << "pallion-publish: " << e.path1().string() << ": " << e.code().message() << "\n";
  } catch (const std::system_error& e) {
    err << "pallion-publish: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "pallion-publish: " << e.what() << "\n";
  }
  // Reached after the handlers that do not return, so a failure during the work gives 1 and not
  // the 2 of a usage error.
  return 1;
}

}  // namespace pallion::publish
