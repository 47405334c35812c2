#pragma once
// Stored data that cannot be read. A store that meets it refuses to go on (the engine does
// not start, or the player does not join) instead of taking it for empty and writing an
// emptied copy over it; the text names the file and the line, block or player.
#include <filesystem>
#include <functional>
#include <optional>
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

// Reads a stored text file line by line (blank lines and another system's line ends are no
// fault): `take` gets each other line and gives nothing when it read it, else why it could
// not (may be empty). A missing file has no lines. The lines it could not read, or a file that
// cannot be read at all, throw WorldError once the whole file is read.
void read_stored_lines(const std::filesystem::path& file,
                       const std::function<std::optional<std::string>(std::string_view)>& take);

}  // namespace kel
