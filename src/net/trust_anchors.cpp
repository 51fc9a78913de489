#include "net/trust_anchors.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>

#include "net/certificate_subject.hpp"

namespace pallion::net {

namespace {

struct FreeName {
  void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
struct FreeCrl {
  void operator()(X509_CRL* list) const { X509_CRL_free(list); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeCertificate {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

struct Anchor {
  std::unique_ptr<X509_NAME, FreeName> subject;
  std::string der;
  bool with_trust = false;  // the certificate, then the trust settings OpenSSL keeps beside it
};

// One lookup's anchors; the store frees them with the lookup.
using Anchors = std::vector<Anchor>;

std::unique_ptr<X509_NAME, FreeName> decode_name(std::string_view der) {
  auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  return std::unique_ptr<X509_NAME, FreeName>(
      d2i_X509_NAME(nullptr, &bytes, static_cast<long>(der.size())));
}

X509* decode(std::string_view der, bool with_trust) {
  auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  auto length = static_cast<long>(der.size());
  return with_trust ? d2i_X509_AUX(nullptr, &bytes, length) : d2i_X509(nullptr, &bytes, length);
}

X509* decode(const Anchor& anchor) {
  return decode(anchor.der, anchor.with_trust);
}

// The subject of the certificate as OpenSSL decodes it; empty when it does
// not decode.
std::unique_ptr<X509_NAME, FreeName> decoded_subject(std::string_view der, bool with_trust) {
  std::unique_ptr<X509, FreeCertificate> certificate(decode(der, with_trust));
  return std::unique_ptr<X509_NAME, FreeName>(
      certificate ? X509_NAME_dup(X509_get_subject_name(certificate.get())) : nullptr);
}

// The anchor of a certificate's bytes; empty when its subject cannot be read.
// The subject is found without decoding when the bytes are DER. Otherwise the
// certificate is decoded for it: OpenSSL reads BER as well (a length longer
// than it needs to be, or an indefinite one), and a certificate so written is
// an anchor there like any other. A certificate with trust settings is
// decoded now too, settings and all, as OpenSSL's own file lookup decodes it:
// settings that do not decode break the file there, where passed over later
// they would leave trusted a copy of the same certificate without them that
// the settings may have rejected. Both are rare enough to pay the decoding.
std::optional<Anchor> anchor_of(std::string der, bool with_trust) {
  std::unique_ptr<X509_NAME, FreeName> name;
  if (!with_trust)
    if (std::optional<std::string_view> subject = certificate_subject(der))
      name = decode_name(*subject);
  if (!name) name = decoded_subject(der, with_trust);
  if (!name) return std::nullopt;
  return Anchor{.subject = std::move(name), .der = std::move(der), .with_trust = with_trust};
}

using Certificates = std::vector<std::unique_ptr<X509, FreeCertificate>>;

// Adds `certificates`, all of the name `name`, to the store at once, then
// gives the store's own copy of one of them the way OpenSSL's own store and
// folder lookups give what they found: borrowed, without a reference of its
// own, since the caller takes its reference and never frees `found`.
//
// At once, under one hold of the store's lock: a thread that verifies
// against the store meanwhile asks this lookup only while the store holds
// no certificate of the name, so having found one it never looks again.
// Added one at a time, as X509_STORE_add_cert adds them, a chain signed by
// a name's second anchor failed on a thread that came between the first and
// the second. What follows is what X509_STORE_add_cert does for each one:
// a certificate the store holds already is not added again.
bool add_and_give(X509_STORE* store, const Certificates& certificates, const X509_NAME* name,
                  X509_OBJECT* found) {
  if (X509_STORE_lock(store) != 1) return false;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (const auto& certificate : certificates) {
    X509_OBJECT* object = X509_OBJECT_new();
    if (object == nullptr || X509_OBJECT_set1_X509(object, certificate.get()) != 1 ||
        X509_OBJECT_retrieve_match(objects, object) != nullptr ||
        sk_X509_OBJECT_push(objects, object) == 0)
      X509_OBJECT_free(object);
  }
  X509_OBJECT* stored = X509_OBJECT_retrieve_by_subject(objects, X509_LU_X509, name);
  X509* certificate = stored ? X509_OBJECT_get0_X509(stored) : nullptr;
  bool given = certificate != nullptr && X509_OBJECT_set1_X509(found, certificate) == 1;
  if (given) X509_free(certificate);  // the reference set1 took; the store keeps its own
  X509_STORE_unlock(store);
  return given;
}

// Adds every anchor named `name` to the store, then gives one of them. The
// store asks only when it holds no certificate of that name yet, and every
// anchor of the name is added, so a later chain that needs another key of
// the same name finds it in the store.
int get_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                   X509_OBJECT* found) {
  if (type != X509_LU_X509 || name == nullptr) return 0;
  const auto* anchors = static_cast<const Anchors*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (anchors == nullptr || store == nullptr) return 0;
  Certificates certificates;
  // A certificate that cannot be decoded is passed over; its failure must
  // not stay queued where the handshake would read it as its own.
  ERR_set_mark();
  for (const Anchor& anchor : *anchors)
    if (X509_NAME_cmp(anchor.subject.get(), name) == 0)
      if (X509* certificate = decode(anchor)) certificates.emplace_back(certificate);
  ERR_pop_to_mark();
  return !certificates.empty() && add_and_give(store, certificates, name, found) ? 1 : 0;
}

void free_anchors(X509_LOOKUP* lookup) {
  delete static_cast<Anchors*>(X509_LOOKUP_get_method_data(lookup));
}

// Made once and never freed, as OpenSSL's own methods are static: every
// store that ever used it may still be alive as the process ends.
X509_LOOKUP_METHOD* anchor_method() {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("pallion trust anchors");
    if (made != nullptr && (X509_LOOKUP_meth_set_get_by_subject(made, get_by_subject) != 1 ||
                            X509_LOOKUP_meth_set_free(made, free_anchors) != 1)) {
      X509_LOOKUP_meth_free(made);
      made = nullptr;
    }
    return made;
  }();
  return method;
}

// The store has one lookup of this method; anchors added to a store that
// has it already join the ones it holds.
bool install(X509_STORE* store, Anchors anchors) {
  X509_LOOKUP_METHOD* method = anchor_method();
  X509_LOOKUP* lookup = method != nullptr ? X509_STORE_add_lookup(store, method) : nullptr;
  if (lookup == nullptr) return false;
  if (auto* held = static_cast<Anchors*>(X509_LOOKUP_get_method_data(lookup))) {
    std::move(anchors.begin(), anchors.end(), std::back_inserter(*held));
    return true;
  }
  auto owned = std::make_unique<Anchors>(std::move(anchors));
  if (X509_LOOKUP_set_method_data(lookup, owned.get()) != 1) return false;
  owned.release();
  return true;
}

struct PemContent {
  Anchors anchors;
  std::vector<std::unique_ptr<X509_CRL, FreeCrl>> lists;
};

struct PemBlock {
  std::string name;
  std::string header;
  std::string data;
};

// The next block of `bio`: empty at the end, and then `broken` is set when
// the end was a block that could not be read rather than the text's end.
std::optional<PemBlock> next_block(BIO* bio, bool& broken) {
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) {
    if (ERR_GET_REASON(ERR_peek_last_error()) != PEM_R_NO_START_LINE) broken = true;
    return std::nullopt;
  }
  PemBlock block{name, header, std::string(reinterpret_cast<char*>(data), length)};
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  return block;
}

// Adds one block to `content`; false when it is a certificate or list that
// cannot be read. A certificate block with headers would be an encrypted
// one, which a trust file never holds: it counts as broken.
bool take_block(PemBlock block, PemContent& content) {
  const bool plain = block.name == PEM_STRING_X509 || block.name == PEM_STRING_X509_OLD;
  const bool trusted = block.name == PEM_STRING_X509_TRUSTED;
  if (plain || trusted) {
    std::optional<Anchor> anchor =
        block.header.empty() ? anchor_of(std::move(block.data), trusted) : std::nullopt;
    if (!anchor) return false;
    content.anchors.push_back(std::move(*anchor));
    return true;
  }
  if (block.name == PEM_STRING_X509_CRL) {
    auto* bytes = reinterpret_cast<const unsigned char*>(block.data.data());
    std::unique_ptr<X509_CRL, FreeCrl> list(
        d2i_X509_CRL(nullptr, &bytes, static_cast<long>(block.data.size())));
    if (!list || !block.header.empty()) return false;
    content.lists.push_back(std::move(list));
  }
  return true;  // keys and anything else: not for a trust store
}

// Everything the file holds, or nothing when any part of it is broken.
PemContent read_pem(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) return {};
  PemContent content;
  bool broken = false;
  ERR_set_mark();
  while (std::optional<PemBlock> block = next_block(bio.get(), broken))
    if (!take_block(std::move(*block), content)) broken = true;
  ERR_pop_to_mark();
  return broken ? PemContent{} : std::move(content);
}

}  // namespace

std::optional<std::size_t> add_pem_anchors(X509_STORE* store, const std::filesystem::path& path) {
  PemContent content = read_pem(path);
  std::size_t count = content.anchors.size();
  for (auto& list : content.lists)
    if (X509_STORE_add_crl(store, list.get()) == 1) ++count;
  if (!install(store, std::move(content.anchors))) return std::nullopt;
  return count;
}

bool add_der_anchors(X509_STORE* store, std::vector<std::string> certificates) {
  Anchors anchors;
  // The failures of the certificates passed over are no one's to read.
  ERR_set_mark();
  for (std::string& der : certificates)
    if (std::optional<Anchor> anchor = anchor_of(std::move(der), false))
      anchors.push_back(std::move(*anchor));
  ERR_pop_to_mark();
  return install(store, std::move(anchors));
}

}  // namespace pallion::net
