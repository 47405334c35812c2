#pragma once
// Files the game rewrites whole go through a synced temporary file renamed over the old one,
// so a reader sees the old content or the new, never a short file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kel {

// Writes `text` to `path` atomically (the temporary file is `path` + ".tmp"). `mode` is the
// new file's permission bits. Gives the error of the step that failed; the old file then
// stays whole and no temporary file is left behind.
std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view text,
                                      unsigned mode = 0644);

// The whole content of a regular file; nothing, with the reason in `error`, when it cannot
// be read (no such file: std::errc::no_such_file_or_directory).
std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::error_code& error);

// The text split into lines without their line feeds, a CR before a line feed (another
// system's line end) dropped too. A last line without a line feed counts.
std::vector<std::string_view> text_lines(std::string_view text);

// The stored text of a file that the game reads at start: nothing when there is no such
// file; WorldError naming the file when it exists but cannot be read.
std::optional<std::string> read_stored_file(const std::filesystem::path& path);

}  // namespace kel
