#pragma once
// Where the console's input lines come from: a script file, a terminal with line editing,
// or plain standard input.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kel::console {

// Gives the next line without its line feed, or nothing at the end of the input.
using LineSource = std::function<std::optional<std::string>()>;

// Throws std::runtime_error when the file cannot be opened.
LineSource script_lines(const std::filesystem::path& file);
// Line editing and history when standard input is a terminal; plain reading otherwise.
LineSource stdin_lines();

}  // namespace kel::console
