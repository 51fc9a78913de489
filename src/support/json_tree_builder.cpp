#include "support/json_tree_builder.hpp"

#include <algorithm>

namespace pallion {

namespace {

// Below this many members a walk through them is as quick as an index.
constexpr std::size_t INDEXED_FROM = 16;

}  // namespace

Json* JsonTreeBuilder::place(Json value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Json& parent = *open_.back().node;
  if (parent.is_array()) {
    auto& items = parent.get_ref<Json::array_t&>();
    items.push_back(std::move(value));
    return &items.back();
  }
  *member_ = std::move(value);
  return member_;
}

bool JsonTreeBuilder::put(Json value) {
  place(std::move(value));
  return true;
}

// A container is filled in place: while it is open its parent takes no
// other member, so the pointer to it stays valid.
bool JsonTreeBuilder::open(Json empty) {
  if (open_.size() >= JSON_DEPTH_LIMIT) return false;
  Json* node = place(std::move(empty));
  open_.push_back({node, {}});
  return true;
}

bool JsonTreeBuilder::close() {
  open_.pop_back();
  return true;
}

bool JsonTreeBuilder::key(std::string& name) {
  Open& top = open_.back();
  auto& members = top.node->get_ref<Json::object_t&>();
  if (members.size() >= INDEXED_FROM && top.keys.empty()) {
    for (std::size_t at = 0; at < members.size(); ++at)
      top.keys.emplace((members.begin() + at)->first, at);
  }
  if (top.keys.empty()) {
    auto found = std::find_if(members.begin(), members.end(),
                              [&name](const auto& member) { return member.first == name; });
    if (found != members.end()) {
      member_ = &found->second;
      return true;
    }
  } else if (auto [found, fresh] = top.keys.emplace(name, members.size()); !fresh) {
    member_ = &(members.begin() + found->second)->second;
    return true;
  }
  members.emplace_back(name, nullptr);
  member_ = &members.back().second;
  return true;
}

// The parser's own exception, as the library's builder raises it.
bool JsonTreeBuilder::parse_error(std::size_t, const std::string&,
                                  const nlohmann::detail::exception& failure) {
  switch ((failure.id / 100) % 100) {
    case 1:
      throw *static_cast<const nlohmann::detail::parse_error*>(&failure);
    case 2:
      throw *static_cast<const nlohmann::detail::invalid_iterator*>(&failure);
    case 3:
      throw *static_cast<const nlohmann::detail::type_error*>(&failure);
    case 4:
      throw *static_cast<const nlohmann::detail::out_of_range*>(&failure);
    default:
      throw *static_cast<const nlohmann::detail::other_error*>(&failure);
  }
}

}  // namespace pallion
