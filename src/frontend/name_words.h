// Words of an asset name, for matching sprite and clip names by meaning:
// "arrow_left", "LeftArrow" and "btn-left" all hold "left", while
// "background" does not hold "back" and "GiftBox" does not hold "ox".
#pragma once
#include <string>
#include <vector>

namespace farm {

std::vector<std::string> nameWords(const std::string& name);

struct NameWords {
  explicit NameWords(const std::string& name) : words(nameWords(name)) {}
  std::vector<std::string> words;
  // A word equal to w or its plain plural or past form ("coins", "locked").
  bool has(const std::string& w) const;
  // A word that starts with w ("oxen" for "ox").
  bool hasPrefix(const std::string& w) const;
};

}  // namespace farm
