#include "engine/envelope_reader.hpp"

#include <optional>

#include "engine/update_error.hpp"
#include "support/json_text.hpp"

namespace pallion {
namespace {

constexpr const char* UNVERIFIED = "Não foi possível validar a assinatura da atualização.";

// Events of the JSON reader, kept only where they are the envelope's two
// members. Depth 1 is inside the envelope object itself.
class EnvelopeScan {
 public:
  std::optional<std::string> payload, signature;
  bool wrong_shape = false;
  bool too_deep = false;

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(Json::number_integer_t) { return scalar(); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
  bool number_float(Json::number_float_t, const std::string&) { return scalar(); }
  bool binary(Json::binary_t&) { return scalar(); }
  bool string(std::string& value) {
    if (depth_ == 0) return refuse();
    // The reader clears its token after this call: moving it out saves a
    // copy of what may be most of the body.
    if (depth_ == 1 && member_) *member_ = std::move(value);
    return true;
  }
  bool key(std::string& name) {
    if (depth_ == 1)
      member_ = name == "payload" ? &payload : name == "signature" ? &signature : nullptr;
    return true;
  }
  bool start_object(std::size_t) { return enter(); }
  bool start_array(std::size_t) { return depth_ == 0 ? refuse() : enter(); }
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }

 private:
  // A value that is not text where a member must be text, or anything but
  // an object at the top.
  bool scalar() { return depth_ == 0 || (depth_ == 1 && member_) ? refuse() : true; }
  bool enter() {
    if (depth_ == 1 && member_) return refuse();
    if (++depth_ > JSON_DEPTH_LIMIT) {
      too_deep = true;
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  bool refuse() {
    wrong_shape = true;
    return false;
  }

  std::size_t depth_ = 0;
  std::optional<std::string>* member_ = nullptr;
};

}  // namespace

EnvelopeText read_envelope(std::string_view bytes) {
  std::string converted;
  std::string_view text = json_utf8(bytes, converted);
  EnvelopeScan scan;
  bool read = false;
  try {
    read = Json::sax_parse(text.begin(), text.end(), &scan);
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }
  if (scan.too_deep) throw JsonTextError("not JSON text: nested too deep");
  if (!read || scan.wrong_shape || !scan.payload || !scan.signature) throw UpdateError(UNVERIFIED);
  return {std::move(*scan.payload), std::move(*scan.signature)};
}

}  // namespace pallion
