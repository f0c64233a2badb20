/*
 * Wraps a word in single quotes unless it is non-empty and wholly plain.
 */
#include "sim/frontend/shell_word.h"

namespace sim::frontend {

std::string shell_word(const std::string& word) {
  if (!word.empty() &&
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./=:@+,") ==
          std::string::npos)
    return word;
  std::string out = "'";
  for (char c : word) {
    // A quote cannot stand inside single quotes: it's becomes 'it'\''s'.
    if (c == '\'')
      out.append("'\\''");
    else
      out.push_back(c);
  }
  return out + "'";
}

}  // namespace sim::frontend
