#pragma once
// Stored data that cannot be read. A store that meets it refuses to go on (the engine does
// not start, or the player does not join) instead of taking it for empty and writing an
// emptied copy over it; the text names the file and the line, block or player.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

class WorldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bad lines of one text file, reported together once the whole file is read.
class BadLines {
 public:
  explicit BadLines(std::filesystem::path file) : file_(std::move(file)) {}
  // Line numbers count from 1; `why` is optional.
  void add(size_t line_number, std::string_view line, std::string_view why = {});
  // Throws WorldError listing every bad line, one per text line, when there is any.
  void throw_if_any() const;

 private:
  std::filesystem::path file_;
  std::vector<std::string> lines_;
};

}  // namespace kel
