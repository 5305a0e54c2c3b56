/*
 * Walks the text once, dropping brackets and quotes; pieces starts with one empty name, so
 * ["a","b"] gives a and b.
 */
#include "core/selection_list.h"

namespace densora {

std::vector<std::string> stringToSlice(std::string_view valString) {
  std::vector<std::string> pieces(1);
  for (char c : valString) {
    if (c == '[' || c == ']' || c == '"') continue;
    if (c == ',') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  if (pieces.size() == 1 && pieces[0].empty()) return {};
  return pieces;
}

}  // namespace densora
