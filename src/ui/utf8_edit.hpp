#pragma once

#include <string>

// Shortening UTF-8 text by whole code points, as the text operations cut
// texts to a width. Invalid bytes count as one code point each.
namespace pallion::ui {

void drop_last_code_point(std::string& text);
void drop_first_code_point(std::string& text);
std::size_t code_point_count(const std::string& text);

}  // namespace pallion::ui
