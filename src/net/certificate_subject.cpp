#include "net/certificate_subject.hpp"

#include <cstddef>
#include <cstdint>

namespace pallion::net {

namespace {

constexpr unsigned char SEQUENCE = 0x30;
constexpr unsigned char INTEGER = 0x02;
constexpr unsigned char VERSION = 0xA0;  // [0] EXPLICIT, constructed

// One DER element: its tag, its content and the bytes after it.
struct Element {
  unsigned char tag = 0;
  std::string_view whole;    // tag, length and content
  std::string_view content;  // the content alone
  std::string_view rest;     // what follows the element
};

// DER's definite lengths only: the short form, or up to four length bytes
// with no leading zero (a certificate is never 4 GiB).
std::optional<std::size_t> read_length(std::string_view& bytes) {
  if (bytes.empty()) return std::nullopt;
  auto first = static_cast<unsigned char>(bytes.front());
  bytes.remove_prefix(1);
  if (first < 0x80) return first;
  std::size_t count = first & 0x7F;
  if (count == 0 || count > 4 || bytes.size() < count || bytes.front() == '\0') return std::nullopt;
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i)
    length = (length << 8) | static_cast<unsigned char>(bytes[i]);
  bytes.remove_prefix(count);
  if (length < 0x80) return std::nullopt;  // should have been the short form
  return length;
}

std::optional<Element> read_element(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  std::string_view after_tag = bytes.substr(1);
  std::optional<std::size_t> length = read_length(after_tag);
  if (!length || *length > after_tag.size()) return std::nullopt;
  std::size_t header = bytes.size() - after_tag.size();
  return Element{.tag = static_cast<unsigned char>(bytes.front()),
                 .whole = bytes.substr(0, header + *length),
                 .content = after_tag.substr(0, *length),
                 .rest = after_tag.substr(*length)};
}

// The element at the front of `bytes` when it has the tag, moving past it.
std::optional<Element> take(std::string_view& bytes, unsigned char tag) {
  std::optional<Element> element = read_element(bytes);
  if (!element || element->tag != tag) return std::nullopt;
  bytes = element->rest;
  return element;
}

}  // namespace

// Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL,
// serialNumber INTEGER, signature AlgorithmIdentifier, issuer Name,
// validity Validity, subject Name, ... }, ... }
std::optional<std::string_view> certificate_subject(std::string_view der) {
  std::optional<Element> certificate = read_element(der);
  if (!certificate || certificate->tag != SEQUENCE) return std::nullopt;
  std::string_view fields = certificate->content;
  std::optional<Element> tbs = take(fields, SEQUENCE);
  if (!tbs) return std::nullopt;
  fields = tbs->content;
  std::optional<Element> version = read_element(fields);
  if (version && version->tag == VERSION) fields = version->rest;
  if (!take(fields, INTEGER)) return std::nullopt;
  for (int skipped = 0; skipped < 3; ++skipped)  // signature, issuer, validity
    if (!take(fields, SEQUENCE)) return std::nullopt;
  std::optional<Element> subject = take(fields, SEQUENCE);
  if (!subject) return std::nullopt;
  return subject->whole;
}

}  // namespace pallion::net
