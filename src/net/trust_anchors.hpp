#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct x509_store_st;

// Trust anchors that a certificate store takes by name, when a chain asks for
// them, rather than all at once. OpenSSL 3.0 decodes each certificate's
// public key as it reads the certificate: a system's 140 anchors cost 20–35
// ms before the first handshake of every run, which then needs one or two of
// them. Here each anchor is kept as its encoded bytes beside its subject
// name, and only the anchors whose subject a verification asks for are
// decoded and added to the store. The store trusts the same certificates as
// if they had been added at once: every anchor of the asked name is added,
// all in one step, so a chain finds the one whose key signed it, on any
// thread, even one that verified while they were being added.
//
// The store keeps the anchors for its whole life. Lookups may run on every
// thread that verifies against the store at once; the anchors never change
// after they are added.
namespace pallion::net {

// The certificates and revocation lists of the PEM file at `path`, read as
// OpenSSL's own file lookup reads them: "CERTIFICATE", "X509 CERTIFICATE"
// and "TRUSTED CERTIFICATE" blocks are anchors (the last with the trust
// settings written after it), "X509 CRL" blocks are added at once, other
// blocks are passed over. Gives the number of certificates and lists the
// file held: 0, with nothing added, when it cannot be read or its PEM is
// broken anywhere, as OpenSSL then adds nothing from it either. Two broken
// blocks are not found out: a private key that does not decode (keys are no
// part of a trust store and are not read), and a certificate without trust
// settings whose subject reads but whose rest does not decode (finding it
// would take decoding every certificate before the first handshake; it is
// passed over when a chain names it). OpenSSL adds nothing from such a file;
// here its other anchors are trusted, none of them one that the file's trust
// settings reject. Empty only when the store cannot take a lookup.
std::optional<std::size_t> add_pem_anchors(x509_store_st* store, const std::filesystem::path& path);

// DER-encoded certificates as anchors. A certificate whose subject name
// cannot be read is passed over, as one that cannot be decoded would be.
// False only when the store cannot take a lookup.
bool add_der_anchors(x509_store_st* store, std::vector<std::string> certificates);

}  // namespace pallion::net
