#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/origin.hpp"
#include "support/origin_content.hpp"

// What the test origin answers to one request, decided before a byte is
// sent: the status, the exact header list and how the body goes out. Keeping
// the decision apart from the socket code lets the fault rules be read in one
// place.
namespace pallion::testbench {

struct AnswerPlan {
  double stall_seconds = 0;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::shared_ptr<const Content> content;  // the body is content[body_first, +body_length)
  std::uint64_t body_first = 0;
  std::uint64_t body_length = 0;
  std::optional<std::uint64_t> cut_after;  // send this many body bytes, then drop the socket
  bool endless = false;                    // repeat the body until the client goes away
  double drip_seconds = 0;                 // one byte at a time, this far apart
  std::uint64_t drip_after = 0;            // bytes sent at once before the drip
  std::optional<std::string> chunked;      // raw chunked framing in place of the body
  std::optional<std::string> flood;        // then this, repeated without end
  bool close_after = false;                // end the connection (cleanly) after the answer
};

struct AnswerAsk {
  std::string method;
  std::string target;
  std::optional<std::string> range;  // the Range header's value, when sent
  bool keep_alive = true;            // what the request's version and Connection ask
  std::filesystem::path root;
  std::optional<Fault> fault;
  bool gzip = false;
};

// Never fails: a file that cannot be found or read becomes an error answer.
AnswerPlan plan_answer(const AnswerAsk& ask);

}  // namespace pallion::testbench
