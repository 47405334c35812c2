/*
 * Keeps commands in a map ordered by name, and offers handlers the splitting and counting of their
 * argument text.
 */
#include "platform/console/command_table.hpp"

namespace kel::console {

void CommandTable::add(DriverCommand command) {
  std::string key = command.name;
  commands_.insert_or_assign(std::move(key), std::move(command));
}

// The pointer refers to the entry inside the map; adding other commands does not move it.
const DriverCommand* CommandTable::find(std::string_view name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<const DriverCommand*> CommandTable::sorted() const {
  std::vector<const DriverCommand*> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(&command);
  return out;
}

// Leading, trailing and repeated separators yield no empty words: " a \t b " gives "a" and "b".
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    const size_t end = text.find_first_of(" \t", i);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    out.emplace_back(text.substr(i, stop - i));
    i = stop;
  }
  return out;
}

// Unlike words, only a blank splits here, not a tab: "a  b" gives "a" and " b".
std::pair<std::string, std::string> first_word(std::string_view text) {
  const size_t end = text.find(' ');
  if (end == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, end)), std::string(text.substr(end + 1))};
}

std::string usage(const DriverCommand& command) {
  return "usage: ." + command.name + (command.args.empty() ? "" : " " + command.args);
}

// Passing 0 and 0 makes this a check that no arguments were given.
std::vector<std::string> expect_words(std::string_view text, size_t min, size_t max) {
  auto w = words(text);
  if (w.size() < min || w.size() > max) throw UsageError();
  return w;
}

}  // namespace kel::console
