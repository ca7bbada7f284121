/*
 * Splits a name into lower-case runs of letters and compares them with a given word, whole or as a
 * prefix. Queries must be lower case to match.
 */
#include "frontend/name_words.h"

#include <cctype>

namespace farm {

std::vector<std::string> nameWords(const std::string& name) {
  std::vector<std::string> words;
  std::string cur;
  for (size_t i = 0; i < name.size(); ++i) {
    auto ch = static_cast<unsigned char>(name[i]);
    bool camel = std::isupper(ch) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
    // A capital starts a new word only after a lower-case letter, so "UIButton2" stays one word,
    // "uibutton".
    if (!std::isalpha(ch) || camel) {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    }
    if (std::isalpha(ch)) cur += static_cast<char>(std::tolower(ch));
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

bool NameWords::has(const std::string& w) const {
  for (const auto& x : words)
    if (x == w || x == w + "s" || x == w + "es" || x == w + "ed" || x == w + "d") return true;
  return false;
}

bool NameWords::hasPrefix(const std::string& w) const {
  for (const auto& x : words)
    if (x.compare(0, w.size(), w) == 0) return true;
  return false;
}

}  // namespace farm
