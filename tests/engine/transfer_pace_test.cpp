// The minimum-rate rule and the document deadline, on a clock the test
// moves by hand.
#include "engine/transfer_pace.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pallion {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Bytes are summed until they reach 100; the piece that gets there sets the deadline to its own
// arrival plus 10 seconds and starts the sum again.
TEST(TransferPace, DeadlineMovesOnlyWhenTheMinimumHasCome) {
  const TransferLimits limits{.minimum_bytes = 100, .minimum_period = seconds(10)};
  struct Arrival {
    int at_ms;
    std::uint64_t bytes;
    int deadline_ms;  // afterwards, from the start
  };
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
  };
  // In the fourth case 60 + 40 bytes reach 100 at 4000 ms, giving 14000; the next 99 count from
  // zero and fall one short. In the last case the 400 bytes beyond the minimum are not carried
  // over, otherwise the single byte at 8000 ms would move the deadline to 18000.
  const Case cases[] = {
      {"nothing yet", {}},
      {"less than the minimum keeps the first deadline", {{3000, 40, 10000}, {9000, 59, 10000}}},
      {"the minimum at once restarts the period", {{2000, 100, 12000}}},
      {"the minimum over several pieces restarts it at the last",
       {{1000, 60, 10000}, {4000, 40, 14000}, {5000, 99, 14000}}},
      {"a drip after a good start is held to the new period",
       {{1000, 500, 11000}, {8000, 1, 11000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock's zero point serves as the start, so no real time enters the test.
    const net::Deadline start{};
    TransferPace pace(limits, start);
    EXPECT_EQ(pace.deadline(), start + seconds(10));
    for (const Arrival& a : c.arrivals) {
      pace.received(a.bytes, start + milliseconds(a.at_ms));
      EXPECT_EQ(pace.deadline(), start + milliseconds(a.deadline_ms))
          << "after " << a.at_ms << " ms";
    }
  }
}

TEST(TransferPace, DocumentDeadlineGrowsWithTheSizeLimit) {
  const TransferLimits limits{};
  const net::Deadline start{};
  // With the default limits a document gets 60 seconds plus one for each 8192 bytes of its size
  // limit: 1048576 / 8192 = 128, and 33554432 / 8192 = 4096.
  EXPECT_EQ(document_deadline(limits, 1048576, start), start + seconds(60 + 128));
  EXPECT_EQ(document_deadline(limits, 33554432, start), start + seconds(60 + 4096));
}

}  // namespace
}  // namespace pallion
