#include "platform/console/line_input.hpp"

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace kel::console {

namespace {

std::optional<std::string> next_line(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

// Lines that can carry a password stay out of the history.
bool keep_in_history(const std::string& line) {
  return !line.empty() && line.rfind(".join", 0) != 0;
}

std::optional<std::string> read_terminal_line() {
  std::cout.flush();
  const std::unique_ptr<char, decltype(&std::free)> raw(readline("> "), &std::free);
  if (!raw) return std::nullopt;
  std::string line(raw.get());
  if (keep_in_history(line)) add_history(line.c_str());
  return line;
}

}  // namespace

LineSource script_lines(const std::filesystem::path& file) {
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (!*in) throw std::runtime_error("cannot read the script " + file.string());
  return [in] { return next_line(*in); };
}

LineSource stdin_lines() {
  if (::isatty(STDIN_FILENO)) return read_terminal_line;
  return [] { return next_line(std::cin); };
}

}  // namespace kel::console
