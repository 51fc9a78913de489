#include "platform/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace pallion::platform {
namespace {

// Each row: the words, and the command line that splits back into them by
// the rules of CommandLineToArgvW and the C runtime.
TEST(WindowsCommandLine, QuotesOnlyWhatTheSplitWouldOtherwiseChange) {
  struct Row {
    std::vector<std::string> words;
    std::string line;
  };
  const std::vector<Row> rows = {
      {{"Pallion.exe", "--repair"}, "Pallion.exe --repair"},
      {{"C:\\Program Files\\x.exe"}, "\"C:\\Program Files\\x.exe\""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a \"\" b"},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      // Backslashes before a quote are doubled, others stay single.
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
      {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"\xC3\xA7\xC3\xA3o"}, "\xC3\xA7\xC3\xA3o"},
  };
  for (const Row& row : rows) EXPECT_EQ(join_windows_command_line(row.words), row.line);
}

}  // namespace
}  // namespace pallion::platform
