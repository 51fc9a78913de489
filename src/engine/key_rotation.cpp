#include <memory>
#include <stdexcept>

#include "engine/signature_verifier.hpp"

namespace pallion {
namespace {

// Tries each trusted key in turn. Verification has no secret to protect, so
// the order and the number of attempts may show.
class AnyOfKeys final : public SignatureVerifier {
 public:
  explicit AnyOfKeys(std::vector<std::shared_ptr<const SignatureVerifier>> keys)
      : keys_(std::move(keys)) {}

  void verify(std::string_view signature, std::string_view data) const override {
    for (const auto& key : keys_) {
      try {
        key->verify(signature, data);
        return;
      } catch (const BadSignature&) {
      }
    }
    throw BadSignature("the signature verifies with none of the trusted keys");
  }

 private:
  std::vector<std::shared_ptr<const SignatureVerifier>> keys_;
};

}  // namespace

std::shared_ptr<const SignatureVerifier> public_keys(const std::vector<std::string>& raw_keys) {
  if (raw_keys.empty()) throw std::invalid_argument("no release key to trust");
  if (raw_keys.size() == 1) return public_key(raw_keys.front());
  std::vector<std::shared_ptr<const SignatureVerifier>> keys;
  for (const std::string& raw : raw_keys) keys.push_back(public_key(raw));
  return std::make_shared<const AnyOfKeys>(std::move(keys));
}

}  // namespace pallion
