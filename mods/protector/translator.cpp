#include <cctype>

#include "mods/protector/loader.hpp"

namespace mods::protector {

std::string substitute(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '@') {
      out += text[i++];
      continue;
    }
    // "@@" before a placeholder leaves one at-sign and the placeholder as written.
    size_t j = i + 1;
    const bool doubled = j < text.size() && text[j] == '@';
    if (doubled) ++j;
    const bool paren = j < text.size() && text[j] == '(';
    size_t k = paren ? j + 1 : j;
    const size_t digits = k;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
    if (k == digits) {
      // No placeholder starts here: the at-sign is plain text.
      out += '@';
      ++i;
      continue;
    }
    const std::string_view number = text.substr(digits, k - digits);
    if (paren && k < text.size() && text[k] == ')') ++k;
    if (doubled) {
      out += '@';
      out += text.substr(j, k - j);
      i = k;
      continue;
    }
    size_t n = 0;
    bool too_big = number.size() > 9;
    if (!too_big)
      for (char c : number) n = n * 10 + size_t(c - '0');
    if (!too_big && n >= 1 && n <= args.size())
      out += args[n - 1];
    else
      out += text.substr(i, k - i);  // no such argument: the placeholder stays as written
    i = k;
  }
  return out;
}

Translator make_translator(kel::EngineApi& api) {
  (void)api;  // no translation mod is part of this game: the mod's own substitution serves
  return [](const std::string& text, const std::vector<std::string>& args) {
    if (args.empty()) return text;
    return substitute(text, args);
  };
}

}  // namespace mods::protector
