/*
 * Turns one request, with any fault settings for its target, into a complete plan for the answer
 * before anything is sent. A first stage picks the status, the content and the part of it to send.
 * A second stage adds the framing headers and copies over how the fault wants the body delivered.
 * The order matters, because framing depends on the status and body length already chosen.
 * Refusals and exceptions become plain text answers that pass through the same second stage, so
 * they are framed like the rest.
 */
#include "support/origin_answer.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

#include "support/origin_request.hpp"

namespace pallion::testbench {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The four-iterator form of std::equal also compares lengths, so a name never matches a longer
  // one that starts with it. The casts are needed because tolower is undefined for negative char
  // values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Replaces a header of the same name in place, so that a scripted header
// takes the position of the one it stands for; appends otherwise.
void put_header(AnswerPlan& plan, const std::string& name, const std::string& value) {
  for (auto& [present, old_value] : plan.headers) {
    if (same_name(present, name)) {
      // The name is overwritten too, so the scripted letter case is what goes out.
      present = name;
      old_value = value;
      return;
    }
  }
  plan.headers.emplace_back(name, value);
}

// The first match wins. The pointer leads into plan.headers, so it must not be kept across a
// change to that list.
const std::string* find_header(const AnswerPlan& plan, std::string_view name) {
  for (const auto& [present, value] : plan.headers)
    if (same_name(present, name)) return &value;
  return nullptr;
}

// HTTP gives 1xx, 204 and 304 answers no body, so these get neither a body nor a Content-Length
// computed here.
bool status_has_body(int status) {
  return status >= 200 && status != 204 && status != 304;
}

AnswerPlan text_answer(int status, std::string text) {
  AnswerPlan plan;
  plan.status = status;
  // The length must be read before the text is moved away on the next line.
  plan.body_length = text.size();
  plan.content = text_content(std::move(text));
  plan.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  return plan;
}

std::string content_type(std::string_view target) {
  // The query is cut off first, so "/a.json?x=1" still counts as JSON. The suffix test is
  // case-sensitive.
  std::string_view path = target_path_text(target);
  constexpr std::string_view json = ".json";
  if (path.size() >= json.size() && path.substr(path.size() - json.size()) == json)
    return "application/json";
  return "application/octet-stream";
}

// The file a target names, or the status of the refusal.
std::shared_ptr<const Content> find_file(const AnswerAsk& ask, int& refusal) {
  TargetPath decoded = decode_target(ask.target);
  if (!decoded.relative) {
    refusal = decoded.refusal;
    return nullptr;
  }
  std::error_code error;
  auto root = std::filesystem::weakly_canonical(ask.root, error);
  auto path = std::filesystem::weakly_canonical(ask.root / *decoded.relative, error);
  // A folder is not a regular file, so "/" ends here with 404 and no listing.
  if (error || !std::filesystem::is_regular_file(path, error)) {
    refusal = 404;
    return nullptr;
  }
  // The component test above cannot see links; a link inside the folder must
  // still not lead out of it.
  auto inside = path.lexically_relative(root);
  // With root /srv/www, a link to /srv/secret resolves to "../secret", whose first component gives
  // it away. An empty result means no relative path could be formed, and is refused as well.
  if (inside.empty() || *inside.begin() == "..") {
    refusal = 403;
    return nullptr;
  }
  return file_content(path);
}

AnswerPlan content_answer(const AnswerAsk& ask, std::shared_ptr<const Content> content) {
  AnswerPlan plan;
  plan.headers.emplace_back("Content-Type", content_type(ask.target));
  // When gzip is on, content is already the compressed form, so the total and the range offsets
  // count compressed bytes.
  std::uint64_t total = content->size();
  plan.body_length = total;
  bool ranged = ask.range && !(ask.fault && ask.fault->ignore_range);
  // An ignored or absent range leaves the default kind, WHOLE, and the plan keeps status 200 and
  // the full length.
  RangeAsk range = ranged ? read_range(*ask.range, total) : RangeAsk{};
  if (range.kind == RangeAsk::Kind::UNSATISFIABLE) {
    plan.status = 416;
    plan.body_length = 0;
    plan.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
  } else if (range.kind == RangeAsk::Kind::PART) {
    plan.status = 206;
    plan.body_first = range.first;
    // Both ends are inclusive: first 2 and last 5 of 10 bytes give length 4 and "bytes 2-5/10".
    plan.body_length = range.last - range.first + 1;
    plan.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                   std::to_string(range.last) + "/" +
                                                   std::to_string(total));
  }
  plan.headers.emplace_back("Accept-Ranges", "bytes");
  plan.content = std::move(content);
  if (ask.gzip) plan.headers.emplace_back("Content-Encoding", "gzip");
  return plan;
}

// The request is not consulted here, so ranges and gzip have no effect on a scripted status or
// redirect.
AnswerPlan fault_status_answer(const Fault& fault) {
  int status = fault.status.value_or(302);
  AnswerPlan plan = text_answer(
      status, fault.body.value_or(fault.redirect_to ? "redirect\n"
                                                    : "status " + std::to_string(status) + "\n"));
  if (fault.redirect_to) plan.headers.emplace_back("Location", *fault.redirect_to);
  return plan;
}

AnswerPlan choose_answer(const AnswerAsk& ask) {
  // The method is checked before the fault, so a fault cannot change the 405 status, though its
  // headers and delivery settings still apply in apply_framing.
  if (ask.method != "GET" && ask.method != "HEAD") {
    AnswerPlan plan = text_answer(405, "method not allowed\n");
    plan.headers.emplace_back("Allow", "GET, HEAD");
    return plan;
  }
  const Fault* fault = ask.fault ? &*ask.fault : nullptr;
  if (fault && (fault->status || fault->redirect_to)) return fault_status_answer(*fault);
  std::shared_ptr<const Content> content;
  if (fault && fault->body) {
    // A scripted body never touches the folder, so the target need not exist there.
    content = text_content(*fault->body);
  } else {
    int refusal = 0;
    content = find_file(ask, refusal);
    if (!content) {
      return text_answer(refusal, refusal == 404 ? "not found\n" : "refused\n");
    }
  }
  // Compression comes before the range is cut, so a client can resume a partial gzip download at a
  // compressed offset.
  if (ask.gzip) content = text_content(gzip_bytes(*content));
  return content_answer(ask, std::move(content));
}

void apply_framing(const AnswerAsk& ask, AnswerPlan& plan) {
  const Fault* fault = ask.fault ? &*ask.fault : nullptr;
  bool has_body = status_has_body(plan.status);
  if (!has_body) plan.body_length = 0;
  bool chunked = fault && fault->chunked;
  // Without a known length the client can find the end of the body only by chunked framing or by
  // the connection closing.
  bool length_known =
      has_body && !(fault && (fault->no_content_length || fault->endless || chunked));
  if (length_known) {
    auto at = std::find_if(plan.headers.begin(), plan.headers.end(),
                           [](const auto& header) { return header.first == "Content-Type"; });
    plan.headers.insert(at == plan.headers.end() ? at : at + 1,
                        {"Content-Length", std::to_string(plan.body_length)});
  }
  if (chunked) plan.headers.emplace_back("Transfer-Encoding", "chunked");
  // This works on a 200 answer too: with no Content-Range to replace, the header is added.
  if (fault && fault->content_range) put_header(plan, "Content-Range", *fault->content_range);
  bool asked_close = !ask.keep_alive || (fault && fault->close_connection);
  if (asked_close) plan.headers.emplace_back("Connection", "close");
  if (fault) {
    // Scripted headers go in last so that they can override those set above, Content-Length
    // included. They change only the text sent: a scripted Connection header does not alter
    // close_after.
    for (const auto& [name, value] : fault->extra_headers) put_header(plan, name, value);
    plan.stall_seconds = fault->stall_seconds;
  }
  plan.close_after = asked_close;
  // The length header is already written, so a HEAD answer announces the size that GET would send
  // while sending no bytes. Returning here also skips the mismatch check below, which would
  // otherwise close the connection. Of the delivery settings, only the stall applies to such
  // answers.
  if (ask.method == "HEAD" || !has_body) {
    plan.body_length = 0;
    return;
  }
  if (fault) {
    plan.cut_after = fault->cut_after;
    plan.endless = fault->endless;
    plan.drip_seconds = fault->drip_seconds;
    plan.drip_after = fault->drip_after;
    plan.chunked = fault->chunked;
    plan.flood = fault->flood;
  }
  // When the declared length and the bytes sent differ, nothing after this
  // answer could be framed, so the connection ends with it.
  const std::string* declared = find_header(plan, "Content-Length");
  // For a 10-byte body, a scripted Content-Length of "20" forces a close, and so does a missing
  // one, which covers the endless and chunked cases.
  if (!declared || *declared != std::to_string(plan.body_length)) plan.close_after = true;
}

}  // namespace

AnswerPlan plan_answer(const AnswerAsk& ask) {
  AnswerPlan plan;
  try {
    plan = choose_answer(ask);
  } catch (const std::exception& failure) {
    plan = text_answer(500, std::string(failure.what()) + "\n");
  }
  // Framing stays outside the try block so that the 500 answer also gets its length and connection
  // headers.
  apply_framing(ask, plan);
  return plan;
}

}  // namespace pallion::testbench
